#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into fuzz/corpus/<target>/, from the test
fixtures and the reports the tests use. Run once after changing a target's input layout."""
import pathlib
import struct
import zlib

root = pathlib.Path(__file__).resolve().parent.parent
corpus = root / "fuzz" / "corpus"


def write(target, name, data):
    folder = corpus / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / ("seed_" + name)).write_bytes(bytes(data))


def payload(*fields):
    data = b"".join(fields)
    return data + bytes(64 - len(data))


# ---- unit reports: a flags byte (1 current unit, 2 a load was asked for, 4 numbered reports),
# then reads off the wire, each a length byte and the bytes ----
def reads(*payloads):
    return b"".join(bytes([len(p)]) + p for p in payloads)


identity = payload(bytes([1, 0, 0, 0]), struct.pack("<HHBBI", 23, 2019, 3, 7, 418))
old_identity = payload(bytes([1, 0, 0, 0]), struct.pack("<HHBBI", 22, 2019, 2, 30, 0xFFFFFFFF))
def config(index, calc, params):
    return payload(bytes([4, index]), struct.pack("<HHHHHB", 1000, 60000, 500, 100, 900, calc),
                   struct.pack("<9H", *params))
values = payload(bytes([16]), struct.pack("<9H", *range(1000, 10000, 1000)))
values_max = payload(bytes([16]), b"\xff" * 18)
write("unit_reports", "connection", b"\x03" + reads(identity, config(0, 0, [0] * 9), config(1, 1, [32267] + [0] * 8),
                                                   config(2, 3, range(100, 1000, 100)), values, values_max))
write("unit_reports", "wrong_build_other_unit", b"\x00" + reads(old_identity, config(7, 2, [377, 545] + [0] * 7),
                                                               config(2, 200, [1] * 9)))
write("unit_reports", "acks_unknown_short_long", b"\x01" + reads(bytes([5]), bytes([32]), bytes([0x7E]), values[:7],
                                                                values + b"\xff\xff"))
write("unit_reports", "numbered", b"\x05" + reads(b"\x00" + identity, b"\x00" + values))
# Build dates at the calendar's edges, and days and months that only a swap would make valid.
def identity_on(year, month, day, build=23, serial=418):
    return payload(bytes([1, 0, 0, 0]), struct.pack("<HHBBI", build, year, month, day, serial))
write("unit_reports", "build_dates", b"\x00" + reads(*(identity_on(*date) for date in [
    (1, 1, 1), (9999, 12, 31), (10000, 1, 1), (0, 1, 1), (2000, 2, 29), (1900, 2, 29), (2024, 2, 29),
    (2023, 2, 29), (2019, 3, 7), (2019, 7, 3), (2019, 4, 30), (2019, 4, 31), (2019, 12, 13), (2019, 13, 12),
    (2019, 0, 5), (2019, 5, 0), (2019, 1, 31), (2019, 12, 1), (65535, 255, 255)])))
write("unit_reports", "build_and_serial_edges", b"\x00" + reads(identity_on(2019, 3, 7, 0, 0),
                                                              identity_on(2019, 3, 7, 0xFFFF, 0xFFFFFFFF),
                                                              identity_on(2019, 3, 7, 0x1234, 0x01000000)))

# Settings saved and loaded again (the top bit of the choice), every pedal's values at the ends
# of their ranges with each curve kind: a number in [low, high] is low + (raw % (high - low + 1)).
ranges = [65535, 65535, 65535, 10000, 10000, 1000, None, 64000, 980, 980] + [1000] * 9
def pedal_at(end, kind):
    raws = [kind if span is None else (span if end == "max" else 0) for span in ranges]
    return struct.pack("<19H", *raws)
for end in ("min", "max"):
    for kind in range(4):
        write("settings_file", f"round_trip_{end}_curve{kind}",
              struct.pack("<H", 0x83FF) + pedal_at(end, kind) * 3 + pedal_at("min", 0) * 3)

# ---- firmware: flags (1 fix length and checksum, 2 jump, 4 cancel), build, position, requests, file
def firmware_file(image_length, build=24):
    file = bytearray((i * 7 + i // 251) & 0xFF for i in range(2048 + image_length))
    file[2048:2050] = b"Pp"
    file[2050:2052] = struct.pack("<H", build)
    file[2052:2056] = struct.pack("<I", len(file))
    file[2056:2060] = b"\0\0\0\0"
    file[2056:2060] = struct.pack("<I", zlib.crc32(file))
    return bytes(file)

def firmware(flags, build, position, requests, file):
    return struct.pack("<BHiB", flags, build, position, requests) + file

valid = firmware_file(100)
write("firmware", "valid_2148", firmware(0, 23, 0, 5, valid))
write("firmware", "old_build_jump_past_end", firmware(3, 18, 200, 3, valid))
write("firmware", "jump_negative_cancel", firmware(7, 23, -1, 6, valid))
write("firmware", "cancel_mid_transfer", firmware(5, 23, 0, 8, firmware_file(300)))
write("firmware", "too_short", firmware(0, 23, 0, 1, valid[:1000]))
write("firmware", "ends_in_header", firmware(1, 23, 0, 1, valid[:2055]))
wrong_length = bytearray(firmware_file(952))
wrong_length[2052:2056] = struct.pack("<I", 2999)
write("firmware", "length_field_2999", firmware(0, 23, 0, 1, bytes(wrong_length)))
# The builds either side of the last one that needs a pause between blocks.
for build in (0, 17, 18, 19, 0xFFFF):
    write("firmware", f"build_{build}_pauses", firmware(0, build, 0, 6, firmware_file(100)))

# ---- settings files: two bytes choosing what to load (0x03FF: everything), then the file ----
for folder in ("load", "saved"):
    for path in sorted((root / "tests" / "data" / "config" / folder).iterdir()):
        write("settings_file", f"{folder}_{path.name}", b"\xff\x03" + path.read_bytes())

# ---- report descriptors ----
def vendor(input_count, output_count):
    return bytes([0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
                  0x09, 0x02, 0x95, input_count, 0x81, 0x02, 0x09, 0x03, 0x95, output_count, 0x91, 0x02, 0xC0])
write("report_descriptor", "pedal_unit", vendor(64, 64))
write("report_descriptor", "numbered_pad", bytes.fromhex(
    "05010905a1018501050919012910150025017501951081028502750895049102c0"))
write("report_descriptor", "long_item_push_pop", bytes.fromhex("fe020011220a0b0a750895029102b0b0c0"))
for path in sorted((root / "tests" / "data" / "descriptors").iterdir()):
    write("report_descriptor", path.stem, path.read_bytes())

# ---- udev HID_ID ----
for i, text in enumerate(["0003:000003EB:00002406", "0005:0000045E:000002FD", "0003:000003eb:00002406",
                          "0003:000003EB", "0003:0001FFFF:00002406", "0003::"]):
    write("hid_id", str(i), text.encode())

# ---- the preferences file and its records ----
names = ["Key_MAXBRAKEFORCE", "Key_BRAKEOUTLIMIT", "Key_EXP_THRL", "Key_EXP_BRK", "Key_EXP_CLT",
         "Key_OPCLT_UPDW", "Key_OPCLT_LFRG"]
def record(i):
    decrease = struct.pack("<IIB", 0, 0x74 + i, 4)                # F5.. with Ctrl
    increase = struct.pack("<IIB", 0x0ABC0201 + i, 3 + i, 1)       # a controller's button
    return decrease + increase + struct.pack("<iB", 100 * (i + 1), i % 4)
records = [record(i) for i in range(7)]
# The preferences file: a flags byte (1 UTF-16, 2 CR LF), then entries: a kind byte, then for 0 a
# value (a name pick, a type, a length, the data), for 1 a damaged line and for 2 a damaged hex
# value (a length and the text), for 3 a value under another key.
def pref_value(pick, kind, data):
    return bytes([0, pick, kind, len(data)]) + data
def damaged(kind, text):
    return bytes([kind, len(text)]) + text
entries = b"".join(pref_value(i << 2, 3, r) for i, r in enumerate(records))
write("preferences_file", "records_utf16_crlf", b"\x03" + entries + pref_value(7 << 2, 0x84, b"abcd"))
write("preferences_file", "damage_between", b"\x00" + pref_value(2 << 2, 3, records[2]) + damaged(2, b"zz")
      + pref_value(7 << 2 | 0x80, 0x84, b"ab") + damaged(2, b"00") + damaged(1, b"01,02")
      + bytes([3]) + pref_value(3, 1, b"\xef\xbb\xbftext") + damaged(1, b"this line is not a value at all"))
# Every value type there is, 32 to a file, each under a name of its own.
for first in range(0, 256, 32):
    write("preferences_file", f"types_{first}_to_{first + 31}",
          b"\x00" + b"".join(pref_value((i << 2) | 2, first + i, bytes([first + i, 0x5A])) for i in range(32)))
# Another key, then the program's key again in another case: (which other key and its case, the case).
def other_key(other, case):
    return bytes([3, other, case])
write("preferences_file", "keys_in_any_case", b"\x04" + pref_value(0, 3, records[0])
      + other_key(0, 0x00) + pref_value(1 << 2, 3, records[1]) + other_key(1, 0xFF) + pref_value(2 << 2, 3, records[2])
      + other_key(2, 0x5A) + other_key(3, 0xA5) + pref_value(7 << 2, 4, struct.pack("<I", 150)))
write("preferences_file", "scale_of_odd_lengths", b"\x00" + pref_value(7 << 2, 4, b"\x64\x00\x00\x00\x00")
      + pref_value(5 << 2, 3, records[5]) + pref_value(7 << 2 | 1, 4, b"\x64\x00\x00"))
write("preferences_file", "scale_of_five_bytes", b"\x00" + pref_value(7 << 2, 4, b"\x64\x00\x00\x00\x00"))

# key records: a name byte (0 to 6 the records, 7 the overlay scale), a type byte, a length, data
write("key_records", "all", b"".join(bytes([i, 3, 23]) + r for i, r in enumerate(records))
      + bytes([7, 4, 4]) + struct.pack("<I", 100))
write("key_records", "short_long_string", bytes([0, 3, 22]) + records[0][:22] + bytes([1, 3, 24]) + records[1] + b"\0"
      + bytes([2, 1, 23]) + records[2] + bytes([7, 4, 3, 1, 2, 3]))
# The scale as a dword of five bytes, then of eight: neither is a dword.
write("key_records", "scale_five_bytes", bytes([7, 4, 5]) + struct.pack("<IB", 100, 0))
write("key_records", "scale_eight_bytes", bytes([7, 4, 8]) + struct.pack("<II", 150, 1))

# ---- game controllers: key state at opening, then events of 8 bytes (type, code, value) ----
EV_SYN, EV_KEY, EV_ABS, SYN_REPORT, SYN_DROPPED, BTN_SOUTH, BTN_TRIGGER = 0, 1, 3, 0, 3, 0x130, 0x120
def event(type_, code, value):
    return struct.pack("<HHi", type_, code, value)
report = event(EV_SYN, SYN_REPORT, 0)
write("controller_events", "press_hold_release", bytes(16) + event(EV_KEY, BTN_SOUTH, 1) + report
      + event(EV_KEY, BTN_SOUTH, 2) + report + event(EV_KEY, BTN_SOUTH, 0) + report)
write("controller_events", "held_at_opening_axes", b"\x01" + bytes(15) + event(EV_ABS, 0, 512) + report
      + event(EV_KEY, BTN_TRIGGER + 3, 1) + event(EV_ABS, 1, -3) + report)
write("controller_events", "overflow", bytes(16) + event(EV_KEY, BTN_SOUTH, 1) + event(EV_SYN, SYN_DROPPED, 0)
      + event(EV_KEY, BTN_SOUTH + 1, 1) + report + report)
for path in sorted((root / "tests" / "data" / "input_devices").iterdir()):
    write("input_device", path.stem, path.read_bytes())
# An event device written among other lines: node, bus, vendor, product, kind, pedal unit,
# then its NAME (quoted or bare, a length, the text), then the lines around it.
def event_device(quoted, name, around=b"ID_INPUT=1\nNAME=\"parent\"\n", kind=1):
    return bytes([17, 3, 0xBC, 0x0A, 2, 0, kind, 0, quoted, len(name)]) + name + around
for label, quoted, name in [("name_quoted", 1, b"Generic USB Gamepad"), ("name_quoted_empty", 1, b""),
                            ("name_quoted_quote", 1, b'"'), ("name_bare_quote", 0, b'"'),
                            ("name_bare_two_quotes", 0, b'""'), ("name_bare", 0, b"Wheel")]:
    write("input_device", label, event_device(quoted, name))
# (the joystick byte: 1 a joystick, 2 without ids)
for kind in range(4):
    write("input_device", f"kind_{kind}", event_device(1, b"Pad", kind=kind))

# ---- the load filter's choices by name: the first two bytes also choose names to read back ----
for i, text in enumerate(["brake", " Throttle.Endpoint-Deadzone ", "clutch,brake.brake-output-limit",
                          "throttle.startpoint-deadzone", "brake.maximum-brake-force,,", "clutch.",
                          "\xff\x03throttle.startpoint-deadzone", "unknown", ""]):
    write("load_items", str(i), text.encode("latin-1"))

# ---- steps as typed: the text; its first four bytes are also a step to show and read back ----
for i, text in enumerate(["2.5", "-1", "1e3", "1E-2", "0.29", "0.999", "-0.999", ".5", "5.", "  +7 \t",
                          "000.0100", "1e10", "-1e10", "1e999999999999", "99999999999999999999999",
                          "NaN", "1.2.3", "1,000", "-21474836.48", "21474836.47"]):
    write("step_text", str(i), text.encode())
