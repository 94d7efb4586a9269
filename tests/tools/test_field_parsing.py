"""Field decoding of the plot tools, against values worked out by hand from the record layouts
(E13.6, E11.5, E10.4 for the kaven plot file; F10.6, F12.4 for the tide file).
The tools are imported by name from tools/ on the module path (PYTHONPATH=tools, as the test
suite sets it)."""

import math
import datetime
import unittest

import plot_kaven as kaven
import plot_tide as tide


class ExponentFields(unittest.TestCase):
    def test_values(self):
        cases = [
            (" 0.500000E+00", 6, 0.5),
            ("-0.500000E+00", 6, -0.5),
            (" 0.000000E+00", 6, 0.0),
            ("0.10250E+02", 5, 10.25),
            ("-.10250E+02", 5, -10.25),
            ("-.1235E-03", 4, -1.235e-4),
            ("0.1000E+01", 4, 1.0),
            # |exponent| of 100 and more: the letter gives way to the third digit.
            ("0.1500-119", 4, 1.5e-120),
            ("-.1500+120", 4, -1.5e119),
            ("0.12345+100", 5, 1.2345e99),
        ]
        for text, digits, want in cases:
            with self.subTest(text=text):
                self.assertEqual(kaven.parse_exponent_field(text, digits), want)

    def test_negative_zero_keeps_its_sign(self):
        v = kaven.parse_exponent_field("-.0000E+00", 4)
        self.assertEqual(v, 0.0)
        self.assertEqual(math.copysign(1.0, v), -1.0)

    def test_gaps(self):
        for text in ("**********", "       NaN", "  Infinity", " -Infinity"):
            with self.subTest(text=text):
                self.assertTrue(math.isnan(kaven.parse_exponent_field(text, 4)))

    def test_not_fields(self):
        # wrong digit count, D in place of E, a blank inside, a letter, a bare number, empty
        for text in ("0.125E+00 ", "0.1250D+00", "0.12 5E+00", "0.12x5E+00", "    0.1250",
                     "          ", "0.1250E+0 "):
            with self.subTest(text=text):
                self.assertIsNone(kaven.parse_exponent_field(text, 4))


class FixedFields(unittest.TestCase):
    def test_values(self):
        cases = [
            ("100.500000", 6, 100.5),
            ("  0.500000", 6, 0.5),
            (" -0.500000", 6, -0.5),
            ("   .500000", 6, 0.5),
            ("    -12.3457", 4, -12.3457),
            ("     -0.0000", 4, 0.0),
        ]
        for text, digits, want in cases:
            with self.subTest(text=text):
                self.assertEqual(tide.parse_fixed_field(text, digits), want)

    def test_not_fields(self):
        for text in ("100.50000 ", "  100.5000", "100,500000", "1.005000E2", "          "):
            with self.subTest(text=text):
                self.assertIsNone(tide.parse_fixed_field(text, 6))


class WholeFiles(unittest.TestCase):
    def test_kaven_columns(self):
        heading = kaven.HEADING
        row = ("  0.500000E+00  0.10250E+02  -.1250E-01  -.1250E+02  0.6250E-02  0.6250E+01")
        columns = kaven.parse_plot_file((heading + "\r\n" + row + "\r\n").encode())
        self.assertEqual([columns[n][0] for n in ("T", "H", "SEEP", "SEEPT", "BANK", "BANKV")],
                         [0.5, 10.25, -0.0125, -12.5, 0.00625, 6.25])

    def test_kaven_heading_is_exact(self):
        # 73 columns: 8X, "T", 12X, "H", 10X, "SEEP", 8X, "SEEPT", 7X, "BANK", 8X, "BANKV"
        self.assertEqual(len(kaven.HEADING), 73)
        self.assertEqual(kaven.HEADING.index("BANKV"), 68)

    def test_kaven_csv_table(self):
        data = (kaven.CSV_HEADER + "\n0,0,0,0,0,0,0,0\n0.25,0.5168674241138478,-5.98,-63192.45,"
                "1.49,15798.1,0.75,1e-05\n").encode()
        columns = kaven.parse_csv_table(data)
        self.assertEqual(columns["H"], [0.0, 0.5168674241138478])
        self.assertEqual(columns["RECH"], [0.0, 1e-05])

    def test_kaven_deck_stresses(self):
        # The free-form reader's forms: D and sign-only exponents, commas, words after the values.
        lines = ["T1", "T2", "0 1.0 1", "0 0 0", "1 0 0 1", "1 1 1", "0 0 0 0", "1 0 0", "8",
                 "3   NT", "0.0 1.5D-1 0.0", "1.0, 2.5-1 ,0.5 comment", "2.0 3.0E+00 0"]
        stage, recharge = kaven.parse_deck_stresses("\r\n".join(lines).encode())
        self.assertEqual(stage, [0.15, 0.25, 3.0])
        self.assertEqual(recharge, [0.0, 0.5, 0.0])
        with self.assertRaises(kaven.LayoutError) as e:
            kaven.parse_deck_stresses("\n".join(lines[:12]).encode())
        self.assertEqual(e.exception.line_number, 13)

    def test_tide_csv_type_list(self):
        data = (b"time,day,gravity_microgal,tilt_nanoradian_az90\n"
                b"2024-06-01T04:00:00+10:00,153.166667,50.5,-1\n")
        times, instants, columns = tide.read_table(data)
        self.assertEqual(times, [153.166667])
        self.assertEqual([(n, c, a, v) for n, c, a, v in columns],
                         [("gravity_microgal", 1, None, [50.5]),
                          ("tilt_nanoradian_az90", 2, 90.0, [-1.0])])
        with self.assertRaises(tide.LayoutError) as e:
            tide.read_table(b"time,day,gravity_microgal,tilt_az90\n")
        self.assertEqual(e.exception.line_number, 1)

    def test_kaven_dated_csv_table(self):
        data = (b"time,utc,head,seepage,total_seepage,bank_storage,bank_storage_volume,stage,"
                b"recharge\n0,2024-02-28T20:00:00Z,10,0,0,0,0,0,0\n"
                b"2,,11.5,-0.02,-57.8,0.05,115.6,2,0\n")
        columns = kaven.parse_csv_table(data)
        self.assertEqual(columns["T"], [0.0, 2.0])
        self.assertEqual(columns["H"], [10.0, 11.5])
        self.assertEqual(columns["UTC"][0].isoformat(), "2024-02-28T20:00:00+00:00")
        self.assertIsNone(columns["UTC"][1])  # outside the four-digit years: empty

    def test_tide_last_line_without_line_end(self):
        times, values = tide.parse_tide_file(b"100.500000    -12.3457\r\n100.541667      1.0000")
        self.assertEqual(times, [100.5, 100.541667])
        self.assertEqual(values, [-12.3457, 1.0])

    def test_tide_csv_layout(self):
        data = (b"time,day,tilt_nanoradian\n"
                b"2024-06-01T04:00:00+10:00,153.166667,50.141468\n"
                b"2024-06-01T04:30:00+10:00,153.187500,-1e-05\n")
        times, values, code, azimuth, instants = tide.read_series(data)
        self.assertEqual(times, [153.166667, 153.1875])
        self.assertEqual(values, [50.141468, -1e-05])
        self.assertEqual(code, 2)
        self.assertIsNone(azimuth)
        # The instants keep their offset: 04:00 at +10:00 is 18:00 UTC the day before.
        self.assertEqual([t.isoformat() for t in instants],
                         ["2024-06-01T04:00:00+10:00", "2024-06-01T04:30:00+10:00"])
        self.assertEqual(instants[0].astimezone(datetime.timezone.utc).isoformat(),
                         "2024-05-31T18:00:00+00:00")
        # A column name with an azimuth: the type and the azimuth apart.
        self.assertEqual(tide.csv_quantity("tilt_nanoradian_az90"), (2, 90.0))
        self.assertEqual(tide.csv_quantity("strain_nanostrain_az22.5"), (3, 22.5))
        self.assertEqual(tide.csv_quantity("tilt_az90"), (None, None))
        with self.assertRaises(tide.LayoutError) as e:
            tide.read_series(b"time,day,gravity_microgal\n2024-06-01T04:00:00Z,153.1\n")
        self.assertEqual(e.exception.line_number, 2)


if __name__ == "__main__":
    unittest.main()
