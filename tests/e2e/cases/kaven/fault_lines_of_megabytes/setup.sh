# The deck is made here, beside the scratch directory (too large to keep with the case): a
# first title of 3 MB, and a stress line whose values are followed by 5 MB of blanks and a
# letter far past column 80. The deck holds no line feed inside these lines.
{
  printf 'Title of three megabytes: '
  head -c 3000000 /dev/zero | tr '\0' 'T'
  printf '\r\n'
  printf 'Fault cases: the deck must come through intact\r\n0  1.0  1           ISTRESS DELT IPRINT\r\n0  0  0             IXL IAQ IXA\r\n5.0  0.0  0.0  1000.0         XZERO XLL XAA XSTREAM\r\n1.5  2.0E-5  20.0             AK AS AB\r\n0.0  0.0  0.0  0.0            AKT AST ABT ASYT\r\n50.0  10.0  0.0               X HINIT TINIT\r\n12                            NS\r\n3                             NT\r\n   0.0   0.00  0.0\r\n'
  printf '   1.0   1.00  0.0'
  head -c 5000000 /dev/zero | tr '\0' ' '
  printf 'X\r\n'
  printf '   2.0   1.00  0.0\r\n'
} >../long.deck
