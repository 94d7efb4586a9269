        T            H          SEEP        SEEPT       BANK        BANKV
  0.000000E+00  0.10000E+02 50.0000E+00  0.0000E+00  0.0000E+00  0.0000E+00
