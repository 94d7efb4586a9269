        T            H          SEEP        SEEPT       BANK        BANKV
