ln -s deck.txt link.txt
