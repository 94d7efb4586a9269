# Standard input is a directory: opening it for reading works, reading it fails (EISDIR).
mkdir stdin
