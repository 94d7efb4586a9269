// The reader's options on a command line, the same in every command that reads observed series:
// their rows for a command's table and the check of each value into the reader's settings.
// Called by `tidegen response` and `kaven fit`.
#pragma once

#include <string>
#include <string_view>

#include "cmdline/arguments.h"
#include "series/observed_series.h"
#include "series/well_record.h"

namespace series {

// What the options set: the reading, the well's columns and sense, the other columns asked for.
struct SeriesChoices {
  SeriesOptions reading;
  WellOptions well;
  std::string headColumn;  // kaven fit's observed heads
  bool timeFormatGiven = false;
};

inline constexpr cmdline::OptionSpec DELIMITER_OPTION = {
    "--delimiter", "D",
    "The record's delimiter: comma, semicolon, tab or blanks (default: found from the header)",
    "comma, semicolon, tab or blanks"};
inline constexpr cmdline::OptionSpec DECIMAL_OPTION = {
    "--decimal", "MARK",
    "The decimal mark: point or comma (default: a comma only in a semicolon file)",
    "point or comma"};
inline constexpr cmdline::OptionSpec HEADER_LINE_OPTION = {
    "--header-line", "N",
    "The header's line, from 1 (0: none, columns by number; default: the first line that names "
    "the columns)",
    "a line number from 0"};
inline constexpr cmdline::OptionSpec SKIP_LINES_OPTION = {
    "--skip-lines", "K", "Lines skipped after the header (default 0)", "a number of lines from 0"};
inline constexpr cmdline::OptionSpec TIME_COLUMN_OPTION = {
    "--time-column", "C",
    "The time column by name or number, or Date+Time for a date and a time in two columns "
    "(default time)",
    "a column name or number, or two joined by +"};
inline constexpr cmdline::OptionSpec TIME_FORMAT_OPTION = {
    "--time-format", "F",
    "iso (ISO 8601), unix (seconds from 1970), spreadsheet (serial days of the 1900 date "
    "system) or deck (numbers in the deck's unit of time)",
    "iso, unix, spreadsheet or deck"};
inline constexpr cmdline::OptionSpec DATE_ORDER_OPTION = {
    "--date-order", "ORDER",
    "dmy, mdy or ymd: the order of dates such as 25/06/2009 (refused without it)",
    "dmy, mdy or ymd"};
inline constexpr cmdline::OptionSpec MISSING_OPTION = {
    "--missing", "VALUE",
    "A value that marks a missing reading, such as -9999 (several joined by commas); empty "
    "cells, NaN, NA, null and - always do",
    "a value, or values joined by commas"};
inline constexpr cmdline::OptionSpec LEVEL_COLUMN_OPTION = {
    "--level-column", "C", "The level column by name or number (default level, or depth)",
    "a column name or number"};
inline constexpr cmdline::OptionSpec DEPTH_COLUMN_OPTION = {
    "--depth-column", "C", "A column of depth to water (down positive) by name or number",
    "a column name or number"};
inline constexpr cmdline::OptionSpec PRESSURE_COLUMN_OPTION = {
    "--pressure-column", "C", "The pressure column by name or number (default pressure)",
    "a column name or number"};
inline constexpr cmdline::OptionSpec HEAD_COLUMN_OPTION = {
    "--head-column", "C", "The head column by name or number (default head)",
    "a column name or number"};
inline constexpr cmdline::OptionSpec LEVEL_UNIT_OPTION = {
    "--level-unit", "UNIT",
    "Unit of the level: m, cm, mm, ft or in (default: the units row's, else m; with --absolute "
    "a pressure unit)",
    "m, cm, mm, ft or in"};
inline constexpr cmdline::OptionSpec PRESSURE_UNIT_OPTION = {
    "--pressure-unit", "UNIT",
    "Unit of the pressure: m, cm, mm or ft (of water), Pa, kPa, hPa, mbar, bar, psi, inHg or "
    "mmHg (default: the units row's, else m)",
    "m, cm, mm, ft, Pa, kPa, hPa, mbar, bar, psi, inHg or mmHg"};
inline constexpr cmdline::OptionSpec DATUM_OPTION = {
    "--datum", "ELEV",
    "Levels as metres above a datum: ELEV - depth (with --absolute, ELEV is the sensor's "
    "elevation)",
    "metres"};
inline constexpr cmdline::OptionSpec ABSOLUTE_OPTION = {
    "--absolute", "",
    "The level column is an absolute transducer's pressure: the level is (absolute - "
    "barometric) as a water column",
    "", true};
inline constexpr cmdline::OptionSpec PRESSURE_FILE_OPTION = {
    "--pressure-file", "FILE",
    "The barometer in a file of its own, put on the level's times by linear interpolation",
    "a file name"};
inline constexpr cmdline::OptionSpec MAX_GAP_OPTION = {
    "--max-gap", "DURATION",
    "Rows farther than this from a barometer reading are left out: a number and s, min, h or "
    "d (default twice the barometer's median interval)",
    "a duration such as 30min or 2h"};

inline constexpr cmdline::OptionSpec ZONE_OPTION = {
    "--zone", "Z",
    "Zone of the times written without an offset: UTC, +HH:MM, -HH:MM or an IANA name such as "
    "Europe/Berlin, with its daylight saving (default UTC)",
    "UTC, +HH:MM, -HH:MM or an IANA zone name"};

// Checks one of the options above by its name and sets what it says. Empty, or the fault
// ("--time-format: \"excel\" is not a time format; expected iso, unix, spreadsheet or deck").
std::string applySeriesOption(std::string_view name, const std::string& value,
                              SeriesChoices& choices);

// A duration: a number and s, min, h or d (1.5h, 30min), or a number of hours.
std::string readDuration(std::string_view text, double& seconds);

}  // namespace series
