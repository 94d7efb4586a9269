mkdir adeck
