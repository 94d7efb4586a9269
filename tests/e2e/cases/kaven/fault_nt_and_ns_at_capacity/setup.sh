# The deck is made here, beside the scratch directory (100010 lines): NS = 20 and NT = 100000, the
# capacities of the weight table and of the stress tables, with a stage that rises by 0.001 a step.
{
  printf 'Small confined aquifer, three steps\r\nFault cases: the deck must come through intact\r\n0  1.0  1           ISTRESS DELT IPRINT\r\n0  0  0             IXL IAQ IXA\r\n5.0  0.0  0.0  1000.0         XZERO XLL XAA XSTREAM\r\n1.5  2.0E-5  20.0             AK AS AB\r\n0.0  0.0  0.0  0.0            AKT AST ABT ASYT\r\n50.0  10.0  0.0               X HINIT TINIT\r\n'
  printf '20\r\n100000\r\n'
  awk 'BEGIN { for (i = 0; i < 100000; i++) printf "%d.0 %d.0E-3 0.0\r\n", i, i }'
} >../capacity.deck
