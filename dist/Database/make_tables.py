#!/usr/bin/env python3
"""Writes the demo model tables of this folder (see README.txt for the columns).

Run it from anywhere: python3 make_tables.py. The .db files it writes are
committed; change the tables here and run it again.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
LANG = "EN"
GROUP = "GROUP"                     # text of IDS_CReadExcelConfigure_str12
CONTROL = "RUN CONTROL VARIABLES"   # text of IDS_CReadExcelConfigure_str16
TYPE = "Model dependent"            # text of IDS_TYPE_MACHINE


def quote(cell):
    cell = str(cell)
    if any(c in cell for c in ',"\n\r'):
        return '"' + cell.replace('"', '""') + '"'
    return cell


def write(name, rows):
    with open(os.path.join(HERE, name), "w", encoding="utf-8-sig", newline="") as f:
        for row in rows:
            f.write(",".join(quote(c) for c in row) + "\r\n")


def opts(*items):
    return "\n".join(f"{v}:{t}" for v, t in items)


# A code: (name, default, scale, access, display type, min, max, unit, options or description)
def num(name, default, scale, lo, hi, unit, desc, access=0):
    return (name, default, scale, access, 1, lo, hi, unit, desc)


def sel(name, default, options, desc=None, access=0):
    return (name, str(default), 1, access, 0, "0", str(max(v for v, _ in options)), "", opts(*options))


def hexcode(name, default, lo, hi, desc, access=0):
    return (name, default, 1, access, 2, lo, hi, "", desc)


def display(raw, scale):
    """A raw register value as the table writes it for that scale."""
    decimals = len(str(abs(scale))) - 1
    return f"{raw / abs(scale):.{decimals}f}"


def ro(name, scale, unit, desc):
    lo, hi = (-32768, 32767) if scale < 0 else (0, 65535)
    return (name, display(0, scale), scale, 2, 1, display(lo, scale), display(hi, scale), unit, desc)


def password(name, desc, access=0):
    return (name, "0", 1, access, 3, "0", "65535", "", desc)


# ---------------------------------------------------------------- code groups

FAULT_NAMES_LV = [
    "Overcurrent during acceleration", "Overcurrent during deceleration", "Overcurrent at constant speed",
    "Overvoltage during acceleration", "Overvoltage during deceleration", "Overvoltage at constant speed",
    "DC bus undervoltage", "Drive overload", "Motor overload", "Input phase loss", "Output phase loss",
    "Module overheat", "External fault", "Communication fault", "Current detection fault",
    "Motor auto-tuning fault", "EEPROM read/write fault", "Ground short circuit", "Braking unit fault",
    "Running time reached", "Encoder fault", "Load lost", "PID feedback lost", "Keypad communication fault",
    "Power-on time reached", "Fan fault", "Overspeed", "Speed deviation too large", "Parameter copy fault",
    "Control board 24 V fault", "Fast current limit timeout", "Motor overheat",
]

FAULT_CAUSES_LV = {
    1: (["Acceleration time too short. ", "Torque boost too high. "], ["Lengthen the acceleration time (P00.07). ", "Lower the torque boost. "]),
    7: (["Supply voltage too low or momentary power loss."], ["Check the supply voltage."]),
    8: (["Load too heavy or acceleration too fast. ", "Drive rated power too small."], ["Reduce the load or lengthen the acceleration. ", "Use a drive of a higher rating."]),
    12: (["Ambient temperature too high or fan blocked."], ["Improve the ventilation and clean the air duct."]),
    14: (["Communication cable broken or station address wrong."], ["Check the cable and P08.00."]),
}


def lv_basic(max_freq="50.00", with_lock=True):
    g = [
        sel("Control mode", 0, [(0, "V/f control"), (1, "Sensorless vector control"), (2, "Closed-loop vector control")]),
        sel("Command source", 0, [(0, "Keypad"), (1, "Terminals"), (2, "Communication")]),
        sel("Frequency source", 0, [(0, "Keypad digital setting"), (1, "AI1"), (2, "AI2"), (3, "Multi-speed"),
                                    (4, "PID"), (5, "Communication")]),
        num("Maximum frequency", max_freq, 100, "50.00", "600.00", "Hz", "Highest output frequency; the upper limit cannot exceed it"),
        num("Upper limit frequency", max_freq, 100, "P00.05", "P00.03", "Hz", "Between the lower limit (P00.05) and the maximum frequency (P00.03)"),
        num("Lower limit frequency", "0.00", 100, "0.00", "P00.04", "Hz", "Below the upper limit frequency (P00.04)"),
        num("Digital frequency setting", max_freq, 100, "0.00", "P00.03", "Hz", "Frequency set from the keypad"),
        num("Acceleration time 1", "10.0", 10, "0.1", "3600.0", "s", "Time from 0 Hz to the maximum frequency"),
        num("Deceleration time 1", "10.0", 10, "0.1", "3600.0", "s", "Time from the maximum frequency to 0 Hz"),
        sel("Running direction", 0, [(0, "Forward"), (1, "Reverse"), (2, "Reverse disabled")]),
        num("Carrier frequency", TYPE, 10, "1.0", "16.0", "kHz", "A higher carrier lowers motor noise and raises drive losses"),
        sel("Parameter initialisation", 0, [(0, "No operation"), (1, "Restore factory defaults/"), (2, "Clear fault records")]),
    ]
    # the option "1" above continues on the next line of its cell
    name, default, scale, acc, typ, lo, hi, unit, text = g[11]
    g[11] = (name, default, scale, acc, typ, lo, hi, unit,
             text.replace("Restore factory defaults/", "Restore factory defaults/\n (motor parameters kept)"))
    if with_lock:
        g.append(sel("Parameter lock", 0, [(0, "All parameters writable"), (1, "Only this code writable")]))
    g.append(hexcode("Software version", "0", "0", "65535", "Version of the control software, read only", access=2))
    return g


def lv_motor():
    # The nameplate may be changed only while the drive is stopped (access 1).
    return [
        num("Motor rated power", TYPE, 10, "0.1", "1000.0", "kW", "From the motor nameplate", access=1),
        num("Motor rated voltage", "380", 1, "1", "2000", "V", "From the motor nameplate", access=1),
        num("Motor rated current", TYPE, 10, "0.1", "3000.0", "A", "From the motor nameplate", access=1),
        num("Motor rated frequency", "50.00", 100, "0.01", "P00.03", "Hz", "From the motor nameplate", access=1),
        num("Motor rated speed", "1460", 1, "1", "65535", "rpm", "From the motor nameplate", access=1),
        num("Stator resistance", TYPE, 1000, "0.001", "65.535", "\u03a9", "Set by auto-tuning"),
        num("Rotor resistance", TYPE, 1000, "0.001", "65.535", "\u03a9", "Set by auto-tuning"),
        num("Leakage inductance", TYPE, 10, "0.1", "6553.5", "mH", "Set by auto-tuning"),
        num("Mutual inductance", TYPE, 10, "0.1", "6553.5", "mH", "Set by auto-tuning"),
        num("No-load current", TYPE, 10, "0.1", "P01.02", "A", "Set by auto-tuning; below the rated current"),
        sel("Motor auto-tuning", 0, [(0, "No operation"), (1, "Static auto-tuning"), (2, "Rotating auto-tuning")]),
    ]


def lv_start_stop():
    return [
        sel("Start mode", 0, [(0, "Direct start"), (1, "DC braking before start"), (2, "Speed tracking start")]),
        num("Start frequency", "0.50", 100, "0.00", "10.00", "Hz", "Output frequency at start"),
        num("Start frequency hold time", "0.0", 10, "0.0", "50.0", "s", "Time the start frequency is held"),
        num("DC braking current before start", "0", 1, "0", "100", "%", "In percent of the drive rated current"),
        num("DC braking time before start", "0.0", 10, "0.0", "100.0", "s", "0.0: no DC braking before start"),
        sel("Stop mode", 0, [(0, "Decelerate to stop"), (1, "Coast to stop")]),
        num("DC braking start frequency", "0.00", 100, "0.00", "P00.03", "Hz", "DC braking starts below it while stopping"),
        num("DC braking current at stop", "0", 1, "0", "100", "%", "In percent of the drive rated current"),
        num("DC braking time at stop", "0.0", 10, "0.0", "100.0", "s", "0.0: no DC braking at stop"),
        num("Jog frequency", "5.00", 100, "0.00", "P00.03", "Hz", "Output frequency while jogging"),
    ]


def lv_vector():
    return [
        num("Speed loop proportional gain 1", "30", 1, "1", "100", "", "Below the switching frequency 1"),
        num("Speed loop integral time 1", "0.50", 100, "0.01", "10.00", "s", "Below the switching frequency 1"),
        num("Switching frequency 1", "5.00", 100, "0.00", "P03.05", "Hz", "Below the switching frequency 2"),
        num("Speed loop proportional gain 2", "20", 1, "1", "100", "", "Above the switching frequency 2"),
        num("Speed loop integral time 2", "1.00", 100, "0.01", "10.00", "s", "Above the switching frequency 2"),
        num("Switching frequency 2", "10.00", 100, "P03.02", "P00.03", "Hz", "Above the switching frequency 1"),
        num("Slip compensation gain", "100", 1, "50", "200", "%", "Vector control slip compensation"),
        num("Torque limit", "150.0", 10, "0.0", "200.0", "%", "In percent of the motor rated torque"),
        num("Torque reference offset", "0.0", -10, "-100.0", "100.0", "%", "Signed offset added to the torque reference"),
    ]


DI_FUNCTIONS = [(0, "No function"), (1, "Forward run"), (2, "Reverse run"), (3, "Three-wire control"),
                (4, "Forward jog"), (5, "Reverse jog"), (6, "Coast to stop"), (7, "Fault reset"),
                (8, "Multi-speed terminal 1"), (9, "Multi-speed terminal 2"), (10, "External fault input"),
                (11, "Acceleration/deceleration disabled")]


def lv_inputs(count=6):
    g = []
    for i in range(count):
        default = [1, 2, 7, 8, 9, 0][i] if i < 6 else 0
        g.append(sel(f"DI{i + 1} terminal function", default, DI_FUNCTIONS))
    g += [
        num("DI filter time", "0.010", 1000, "0.000", "1.000", "s", "Longer filtering ignores short pulses"),
        sel("Terminal command mode", 0, [(0, "Two-wire mode 1"), (1, "Two-wire mode 2"), (2, "Three-wire mode 1"), (3, "Three-wire mode 2")]),
        num("AI1 minimum input", "0.00", 100, "0.00", "10.00", "V", "Input for the minimum setting"),
        num("AI1 minimum setting", "0.0", -10, "-100.0", "100.0", "%", "Setting at the minimum input"),
        num("AI1 maximum input", "10.00", 100, "0.00", "10.00", "V", "Input for the maximum setting"),
        num("AI1 maximum setting", "100.0", -10, "-100.0", "100.0", "%", "Setting at the maximum input"),
        hexcode("DI active level", "0x0000", "0", "63", "Bit n set: DI(n+1) is active low"),
    ]
    return g


RELAY_FUNCTIONS = [(0, "No output"), (1, "Drive running"), (2, "Fault output"), (3, "Frequency reached"),
                   (4, "Zero-speed running"), (5, "Ready for running"), (6, "Motor overload pre-alarm")]


def lv_outputs():
    return [
        sel("Relay 1 function", 2, RELAY_FUNCTIONS),
        sel("Relay 2 function", 1, RELAY_FUNCTIONS),
        sel("AO1 function", 0, [(0, "Output frequency"), (1, "Output current"), (2, "Output voltage"), (3, "Output power")]),
        num("AO1 gain", "1.00", 100, "-10.00", "10.00", "", "Scale of the analog output"),
        num("AO1 offset", "0.0", -10, "-100.0", "100.0", "%", "Offset of the analog output"),
        num("Frequency reached detection width", "1.00", 100, "0.00", "10.00", "Hz", "Band around the set frequency"),
    ]


def lv_fault_record(count):
    items = [
        ("Output frequency at fault", 100, "Hz"), ("Output current at fault", 10, "A"),
        ("DC bus voltage at fault", 1, "V"), ("Output voltage at fault", 1, "V"),
        ("Heatsink temperature at fault", 1, "\u00b0C"), ("Running time at fault", 1, "h"),
        ("Set frequency at fault", 100, "Hz"), ("Motor speed at fault", 1, "rpm"),
        ("Output torque at fault", -10, "%"), ("Output power at fault", 10, "kW"),
        ("Power-on time at fault", 1, "h"), ("Second fault code", 1, ""),
        ("Third fault code", 1, ""), ("Frequency at second fault", 100, "Hz"),
        ("Current at second fault", 10, "A"), ("DC bus voltage at second fault", 1, "V"),
    ]
    # P07.00 is the user password on every model: the drive password dialog
    # writes there whatever code the model list names.
    g = [user_password()]
    for name, scale, unit in items[:count - 1]:
        g.append(ro(name, scale, unit, "Recorded when the fault occurred"))
    g.append(hexcode("Input terminal state at fault", "0x0000", "0", "65535", "Bit n: DI(n+1) at the fault", access=2))
    g.append(ro("Current fault code", 1, "", "0: no fault; otherwise the fault code of the alarm table"))
    return g


def user_password():
    return password("User password", "0: no password\nAny other value protects the parameters")


def lv_comm(ethernet):
    g = [
        num("Station address", "1", 1, "1", "247", "", "Modbus address of the drive; 0 is the broadcast address"),
        sel("Baud rate", 3, [(0, "4800 bit/s"), (1, "9600 bit/s"), (2, "19200 bit/s"), (3, "38400 bit/s"), (4, "57600 bit/s"), (5, "115200 bit/s")]),
        sel("Data format", 0, [(0, "8 data bits, no parity, 1 stop bit"), (1, "8 data bits, even parity, 1 stop bit"), (2, "8 data bits, odd parity, 1 stop bit")]),
        num("Response delay", "2", 1, "0", "20", "ms", "Delay before the drive answers"),
        num("Communication timeout", "0.0", 10, "0.0", "60.0", "s", "0.0: no timeout detection"),
    ]
    if ethernet:
        for i, d in enumerate(["192", "168", "1", "10"]):
            g.append(num(f"IP address byte {i + 1}", d, 1, "0", "255", "", "Address of the drive on the Ethernet"))
        g.append(num("UDP data port", "6000", 1, "1", "65535", "", "Port of the request/reply protocol"))
        g.append(num("UDP oscilloscope port", "6001", 1, "1", "65535", "", "Port the drive streams waveforms to"))
    return g


def lv_protection():
    return [
        sel("Motor overload protection", 1, [(0, "Disabled"), (1, "Enabled")]),
        num("Motor overload protection gain", "1.00", 100, "0.20", "10.00", "", "Larger values trip later"),
        sel("Overvoltage stall", 1, [(0, "Disabled"), (1, "Enabled")]),
        num("Overvoltage stall level", "760", 1, "650", "800", "V", "DC bus voltage at which the deceleration pauses"),
        sel("Input phase loss protection", 1, [(0, "Disabled"), (1, "Enabled")]),
        sel("Output phase loss protection", 1, [(0, "Disabled"), (1, "Enabled")]),
        num("Fault auto-reset times", "0", 1, "0", "20", "", "0: no automatic reset"),
        num("Fault auto-reset interval", "1.0", 10, "0.1", "100.0", "s", "Wait before an automatic reset"),
    ]


def factory(rated):
    return [
        password("Factory password", "Opens the factory parameters"),
        num("Drive rated power", TYPE, 10, "0.1", "1000.0", "kW", "Set at the factory", access=2),
        num("Drive rated current", TYPE, 10, "0.1", "3000.0", "A", "Set at the factory", access=2),
        num("Current calibration", "100.0", 10, "80.0", "120.0", "%", "Gain of the current measurement"),
        num("DC bus voltage calibration", "100.0", 10, "80.0", "120.0", "%", "Gain of the DC bus measurement"),
        hexcode("Hardware options", "0x0000", "0", "65535", "Bit 0 braking unit, bit 1 encoder card, bit 2 Ethernet card"),
        num("Dead time compensation", "100", 1, "0", "200", "%", "Compensation of the switching dead time"),
        sel("Drive type", rated, [(0, "G type (constant torque)"), (1, "P type (fans and pumps)")]),
        # Read only and never read from the drive: the factory's own check.
        password("Factory check word", "Kept by the factory test; never shown", access=2),
    ]


UNIT_QUANTITIES = [("current", 10, "A"), (None, 1, "V"), ("IGBT temperature", 1, "\u00b0C"),
                   ("heatsink temperature", 1, "\u00b0C"), ("DC voltage", 1, "V"), ("state", 1, ""),
                   ("fault count", 1, ""), ("running hours", 1, "h"), ("software version", 100, ""),
                   ("hardware version", 100, "")]
UNIT_STATES = [(0, "Normal"), (1, "DC overvoltage"), (2, "DC undervoltage"), (3, "Overtemperature"),
               (4, "Bypassed"), (5, "Link lost")]


def unit_data(voltage):
    """Group 18: ten read-only codes per power unit 1 to 6 (the power-unit
    view shows codes 10r to 10r + 9 of unit r + 1, its state as an option of
    P19.00), then three of all units."""
    g = []
    for unit in range(1, 7):
        for name, scale, unit_text in UNIT_QUANTITIES:
            g.append(ro(f"Unit {unit} {name or voltage}", scale, unit_text, f"Measured value of power unit {unit}"))
    g += [ro("Units in service", 1, "", "Power units that carry the load"),
          ro("Bypassed units", 1, "", "Power units taken out of the chain"),
          ro("Unit link state", 1, "", "Bit n: the optical link to unit n + 1 is up")]
    assert len(g) == 63
    return g


def unit_state_texts():
    """Group 19: the texts of a power unit's state word."""
    return [sel("Power unit state", 0, UNIT_STATES, access=2)]


def run_variables(extra=()):
    return [
        ("Frequency reference", "0.00", 100, 0, 1, "0.00", "600.00", "Hz", "Frequency reference written by the run-control panel"),
        ("Torque reference", "0.0", -10, 0, 1, "-200.0", "200.0", "%", "Torque reference in percent of the rated torque"),
        ("PID reference", "0.0", 10, 0, 1, "0.0", "100.0", "%", "PID reference in percent of full scale"),
    ] + list(extra)


# ---------------------------------------------------------------- table writers

def funcode_rows(groups, variables, reg_of, var_reg0, var_eth_offset=0):
    rows = []
    for number, title, codes in groups:
        rows.append([GROUP, f"P{number:02d}", title, ""])
        for index, code in enumerate(codes):
            name, default, scale, access, typ, lo, hi, unit, text = code
            reg = reg_of(number, index)
            lines = text.split("\n")
            # Long option lists continue on the next rows, as authors write them.
            first, rest = (lines[:6], lines[6:]) if typ == 0 and len(lines) > 8 else (lines, [])
            rows.append([reg, reg, f"P{number:02d}.{index:02d}", name, default, scale, access, typ, lo, hi, unit,
                         "\n".join(first)])
            while rest:
                rows.append(["/", "", "", "", "", "", "", "", "", "", "", "\n".join(rest[:6])])
                rest = rest[6:]
    rows.append([CONTROL])
    for k, (name, default, scale, access, typ, lo, hi, unit, text) in enumerate(variables):
        reg = var_reg0 + k
        rows.append([reg + var_eth_offset, reg, f"C0.{k:02d}", name, default, scale, access, typ, lo, hi, unit, text])
    return rows


def status_rows(items):
    """items: (eth, com, name, text, scale, period digits, group digits, log)."""
    return [[i] + [c if c != "" else "-" for c in item] for i, item in enumerate(items)]


# Nominal values of the signals by unit, in display units.
NOMINAL = {"Hz": 50, "V": 380, "A": 100, "kW": 55, "kvar": 55, "rpm": 1500, "%": 100, "\u00b0C": 100, "": 1}


def signal_rows(first_slot, status, conversions, bit_names, bit_option_group):
    """Slot s samples status row s + 1 (what a serial link polls for it): the
    rows before the last one given are word signals, the last one a bit signal
    of 16 bit rows. conversions: status row -> (kind, column 12)."""
    rows = []
    last = max(conversions) + 1 if conversions else 1
    for row_index in range(1, last):
        eth, com, name, unit, scale = status[row_index][:5]
        kind, formula = conversions.get(row_index, (0, ""))
        hi = 65535 if scale > 0 else 32767
        lo = 0 if scale > 0 else -32768
        nominal = NOMINAL.get(unit, 100) * abs(scale)
        rows.append([com, first_slot + row_index - 1, name, scale, nominal, unit if unit not in ("-", "") else "NULL",
                     hi, lo, 0, "NULL", 0, kind, formula, 0, f"Samples status row {row_index}"])
    row_index = last
    com = status[row_index][1]
    slot = first_slot + row_index - 1
    rows.append([com, slot, status[row_index][2], 1, 0, "NULL", 65535, 0, 1, "NULL", 0, 0, "", 0,
                 f"Bit signal of status row {row_index}"])
    # Every row of a bit signal is a bit row (type 1 where the bit names an
    # option code, else 2), so the 17 rows count as one signal id.
    for bit, bit_name in enumerate(bit_names):
        option = f"P{bit_option_group:02d}.{bit:02d}" if bit < 6 else "NULL"
        rows.append([com, slot, bit_name, 1, 0, "NULL", 1, 0, 1 if bit < 6 else 2, option, bit, 0, "", 1 if bit < 6 else 0,
                     f"Bit {bit}"])
    # The oscilloscope's set-up block goes to the first slot register, whose
    # reply the program matches against the model's set-up register.
    assert rows[0][1] == first_slot
    return rows


def alarm_rows(names, causes=None, short="E"):
    rows = []
    causes = causes or {}
    for code, text in enumerate(names, start=1):
        cause, remedy = causes.get(code, (["See the manual."], ["Reset the fault; call service when it returns."]))
        rows.append([code, f"{short}{code:03d}", text, cause[0], remedy[0]])
        for c, r in zip(cause[1:], remedy[1:]):
            rows.append(["/", "", "", c, r])
    return rows


def lv_status(first, serial_split):
    items = [
        ("Run state", "-", 1, "77", "11", 1), ("Output frequency", "Hz", 100, "66", "11", 1),
        ("Set frequency", "Hz", 100, "66", "11", 1), ("Output voltage", "V", 1, "66", "11", 1),
        ("Output current", "A", 10, "66", "11", 1), ("Output power", "kW", 10, "66", "11", 0),
        ("DC bus voltage", "V", 1, "66", "11", 1), ("Motor speed", "rpm", 1, "66", "11", 0),
        ("Output torque", "%", -10, "66", "11", 0), ("Heatsink temperature", "\u00b0C", 1, "66", "11", 1),
        ("Input terminal state", "-", 1, "55", "12" if serial_split else "22", 0),
        ("Output terminal state", "-", 1, "55", "12" if serial_split else "22", 0),
        ("AI1 voltage", "V", 100, "55", "12" if serial_split else "22", 0),
        ("AI2 voltage", "V", 100, "55", "12" if serial_split else "22", 0),
        ("PID reference", "%", 10, "55", "12" if serial_split else "22", 0),
        ("PID feedback", "%", 10, "55", "12" if serial_split else "22", 0),
        ("Running time", "h", 1, "33", "13" if serial_split else "33", 0),
        ("Power-on time", "h", 1, "33", "13" if serial_split else "33", 0),
        ("Energy consumed", "kWh", 1, "33", "13" if serial_split else "33", 0),
        ("Motor temperature", "\u00b0C", 1, "33", "13" if serial_split else "33", 0),
    ]
    return [(first + i, first + i, n, t, s, p, g, l) for i, (n, t, s, p, g, l) in enumerate(items)]


BITS_LV = [f"DI{i} terminal" for i in range(1, 7)] + ["AI1 as digital input", "AI2 as digital input"] + [
    f"Expansion input {i}" for i in range(1, 9)]


def lv_model(name, ethernet, fault_count, groups_extra=(), unit_group=None, rectifier=False):
    groups = [
        (0, "Basic parameters", lv_basic()),
        (1, "Motor parameters", lv_motor()),
        (2, "Start and stop", lv_start_stop()),
        (3, "Vector control", lv_vector()),
        (4, "Input terminals", lv_inputs()),
        (5, "Output terminals", lv_outputs()),
        (7, "Fault record", lv_fault_record(fault_count)),
        (8, "Communication", lv_comm(ethernet)),
        (9, "Protection", lv_protection()),
        (15, "Factory parameters", factory(0)),
    ]
    groups += list(groups_extra)
    if unit_group:
        groups.append((18, "Power unit data", unit_group))
        groups.append((19, "Power unit states", unit_state_texts()))
    groups.sort(key=lambda g: g[0])
    return groups


def write_model(model, groups, variables, reg_of, var_reg0, status, signals_first, conversions, bits,
                alarms, variants, var_eth_offset=0):
    write(f"{LANG}_{model}_FUNCODE.db", funcode_rows(groups, variables, reg_of, var_reg0, var_eth_offset))
    for vname, vgroups in variants:
        write(f"{LANG}_{model}_FUNCODE_{vname}.db", funcode_rows(vgroups, variables, reg_of, var_reg0, var_eth_offset))
    write(f"{LANG}_{model}_STATUS.db", status_rows(status))
    assert signals_first == (0x4100 if model == "KQ6600" else 0x3220), model
    signals = signal_rows(signals_first, status, conversions, bits[0], bits[1])
    write(f"{LANG}_{model}_ETHSIGNAL.db", signals)
    write(f"{LANG}_{model}_COMSIGNAL.db", signals)
    write(f"{LANG}_{model}_ALARM.db", alarm_rows(*alarms))


def reg_hex(group, index):
    return group << 8 | index


def reg_dec(group, index):
    return group * 100 + index


# Word signals of status rows 1 to 9, the terminal word (row 10) as bit signal.
LV_WORDS = {1: (4, "P00.03*0.01 P01.03"), 4: (2, "P01.02*0.1"), 8: (1, "0.1"), 9: (0, "")}


def main():
    # LZR195: low-voltage drive with an Ethernet card, read periodically over UDP.
    lzr = lv_model("LZR195", True, 16)
    lzr_v120 = [(n, t, list(c)) for n, t, c in lzr]
    lzr_v120[0][2].insert(len(lzr_v120[0][2]) - 1,
                          sel("Keypad display language", 0, [(0, "English"), (1, "Chinese")]))
    status = lv_status(0x3000, serial_split=True)
    write_model("LZR195", lzr, run_variables(), reg_hex, 0x2002, status, 0x3220, LV_WORDS, (BITS_LV, 4),
                (FAULT_NAMES_LV, FAULT_CAUSES_LV), [("V1.20", lzr_v120)])

    # KQ900: medium-voltage cascaded drive; group 18 holds the power-unit data.
    units = unit_data("output voltage")
    kq900 = lv_model("KQ900", False, 12, unit_group=units,
                     groups_extra=[(6, "Power units", [
                         sel("Units per phase", 5, [(3, "3 units"), (4, "4 units"), (5, "5 units"), (6, "6 units"), (7, "7 units")]),
                         num("Unit rated voltage", "690", 1, "400", "1200", "V", "Rated AC voltage of one power unit"),
                         sel("Unit bypass", 1, [(0, "Disabled"), (1, "Enabled")]),
                         num("Unit DC undervoltage level", "600", 1, "300", "900", "V", "A unit below it is reported"),
                         num("Unit overtemperature level", "85", 1, "50", "100", "\u00b0C", "A unit above it is reported"),
                     ])])
    kq900_v110 = [(n, t, list(c)) for n, t, c in kq900]
    kq900_v110[1][2].append(num("Motor power factor", "0.85", 100, "0.50", "1.00", "", "From the motor nameplate"))
    # Its run-control variables sit at other registers over UDP than over a
    # serial line; the frequency reference is limited by the maximum
    # frequency P00.03, and a command word is entered in hexadecimal.
    kq900_vars = run_variables([hexcode("Command word", "0x0000", "0", "4095", "Bits 0 to 11 of the communication command word")])
    kq900_vars[0] = ("Frequency reference", "0.00", 100, 0, 1, "0.00", "P00.03", "Hz", "Frequency reference up to the maximum frequency")
    write_model("KQ900", kq900, kq900_vars, reg_hex, 0x2002, lv_status(0x3000, False), 0x3220, LV_WORDS,
                (BITS_LV, 4), (FAULT_NAMES_LV + ["Power unit fault", "Power unit bypassed", "Unit communication lost"], FAULT_CAUSES_LV),
                [("V1.10", kq900_v110)], var_eth_offset=0x200)

    # KQ900RECTIFIER: the active front end of the KQ900 line.
    rect_units = unit_data("input voltage")
    rect = [
        (0, "Basic parameters", [
            sel("Control mode", 0, [(0, "DC voltage control"), (1, "Reactive power control")]),
            sel("Command source", 0, [(0, "Keypad"), (1, "Terminals"), (2, "Communication")]),
            num("DC bus voltage reference", "1000", 1, "P00.03", "P00.04", "V", "Between the lower and the upper DC limit"),
            num("DC bus lower limit", "900", 1, "600", "P00.04", "V", "Lowest DC reference"),
            num("DC bus upper limit", "1100", 1, "P00.03", "1200", "V", "Highest DC reference"),
            num("Reactive power reference", "0.0", -10, "-100.0", "100.0", "%", "Signed: positive is capacitive"),
            num("Soft-charge time", "5.0", 10, "1.0", "30.0", "s", "Time the DC bus charges through the resistors"),
            sel("Parameter initialisation", 0, [(0, "No operation"), (1, "Restore factory defaults"), (2, "Clear fault records")]),
            hexcode("Software version", "0", "0", "65535", "Version of the control software, read only", access=2),
        ]),
        (1, "Grid parameters", [
            num("Grid rated voltage", "690", 1, "380", "1200", "V", "Line-to-line voltage of the supply"),
            num("Grid rated frequency", "50.00", 100, "45.00", "65.00", "Hz", "Frequency of the supply"),
            num("Input reactor inductance", TYPE, 100, "0.01", "50.00", "mH", "From the reactor nameplate"),
            num("Rectifier rated current", TYPE, 10, "0.1", "3000.0", "A", "Set at the factory", access=2),
        ]),
        (3, "Current loop", [
            num("Current loop proportional gain", "1.00", 100, "0.01", "10.00", "", "Gain of the current controller"),
            num("Current loop integral time", "5.0", 10, "0.1", "100.0", "ms", "Integral time of the current controller"),
            num("Voltage loop proportional gain", "2.00", 100, "0.01", "10.00", "", "Gain of the DC voltage controller"),
            num("Voltage loop integral time", "20.0", 10, "0.1", "500.0", "ms", "Integral time of the DC voltage controller"),
        ]),
        (7, "Fault record", lv_fault_record(10)),
        (8, "Communication", lv_comm(False)),
        (15, "Factory parameters", factory(0)),
        (18, "Power unit data", rect_units),
        (19, "Power unit states", unit_state_texts()),
    ]
    rect_v110 = [(n, t, list(c)) for n, t, c in rect]
    rect_v110[2][2].append(num("Grid synchronisation bandwidth", "20.0", 10, "1.0", "100.0", "Hz", "Bandwidth of the phase-locked loop"))
    rect_status = [
        (0x3000, 0x3000, "Run state", "-", 1, "77", "11", 1), (0x3001, 0x3001, "DC bus voltage", "V", 1, "66", "11", 1),
        (0x3002, 0x3002, "DC voltage reference", "V", 1, "66", "11", 0), (0x3003, 0x3003, "Input current", "A", 10, "66", "11", 1),
        (0x3004, 0x3004, "Grid voltage", "V", 1, "66", "11", 1), (0x3005, 0x3005, "Grid frequency", "Hz", 100, "66", "11", 0),
        (0x3006, 0x3006, "Active power", "kW", -10, "66", "11", 0), (0x3007, 0x3007, "Reactive power", "kvar", -10, "66", "11", 0),
        (0x3008, 0x3008, "Power factor", "", -100, "66", "11", 0), (0x3009, 0x3009, "Heatsink temperature", "\u00b0C", 1, "55", "22", 1),
        (0x300A, 0x300A, "Input terminal state", "-", 1, "55", "22", 0), (0x300B, 0x300B, "Output terminal state", "-", 1, "55", "22", 0),
    ]
    rect_words = {3: (2, "P01.03*0.1"), 6: (1, "0.1"), 9: (0, "")}
    write_model("KQ900RECTIFIER", rect, [("DC voltage reference", "1000", 1, 0, 1, "600", "1200", "V", "DC bus voltage written by the run-control panel"), ("Reactive power reference", "0.0", -10, 0, 1, "-100.0", "100.0", "%", "Reactive power written by the run-control panel")],
                reg_hex, 0x2002, rect_status, 0x3220, rect_words, (BITS_LV, 4),
                (["DC overvoltage", "DC undervoltage", "Input overcurrent", "Grid phase loss", "Grid overvoltage",
                  "Grid undervoltage", "Grid frequency out of range", "Soft-charge fault", "Module overheat",
                  "Precharge contactor fault", "Current detection fault", "EEPROM read/write fault",
                  "Communication fault", "Power unit fault", "Synchronisation lost"], {}), [("V1.10", rect_v110)])

    write_kq6600()

    write("MACHINE_LIST.db", [
        # model, ident eth, ident com, control, error family, run-state scheme, hidden group, message register,
        # exception code, fault code pos, fault record pos, fault record count, control mask, ident value,
        # password code, skipped languages
        # The password code is P07.00 everywhere; the other models' current
        # fault code follows their fault record in group 7.
        ["KQ6600", 0x2103, 0x2103, 0x2000, 2, 1, 20, 0x3208, 6, 800, 804, 20, 0xFFF7, 200, 0x0700, ""],
        ["KQ900", 0x2103, 0x2103, 0x2100, 1, 1, 15, 0x3208, 4, 0x070D, 0x0701, 12, 0x00FF, 271, 0x0700, ""],
        ["KQ900RECTIFIER", 0x2103, 0x2103, 0x2000, 1, 2, 15, 0x3208, 4, 0x070B, 0x0701, 10, 0x0062, 270, 0x0700, ""],
        ["LZR195", 0x1002, 0x2103, 0x2000, 2, 2, 15, 0x3208, 5, 0x0711, 0x0701, 16, 0x007F, 6, 0x0700, ""],
    ])


def write_kq6600():
    """KQ6600: medium-voltage drive, registers group*100 + index, power units,
    bypass cabinets and alarm handling."""
    groups = [
        (0, "Basic parameters", [
            sel("Control mode", 0, [(0, "V/f control"), (1, "Sensorless vector control")]),
            sel("Command source", 0, [(0, "Local keypad"), (1, "Remote terminals"), (2, "Communication"), (3, "Upper computer")]),
            sel("Frequency source", 0, [(0, "Keypad digital setting"), (1, "AI1"), (2, "Communication"), (3, "Multi-speed")]),
            num("Maximum frequency", "50.00", 100, "30.00", "120.00", "Hz", "Highest output frequency"),
            num("Upper limit frequency", "50.00", 100, "P00.05", "P00.03", "Hz", "Between the lower limit and the maximum frequency"),
            num("Lower limit frequency", "5.00", 100, "0.00", "P00.04", "Hz", "Below the upper limit frequency"),
            num("Digital frequency setting", "50.00", 100, "0.00", "P00.03", "Hz", "Frequency set from the keypad"),
            num("Acceleration time", "60.0", 10, "1.0", "3600.0", "s", "Time from 0 Hz to the maximum frequency"),
            num("Deceleration time", "60.0", 10, "1.0", "3600.0", "s", "Time from the maximum frequency to 0 Hz"),
            sel("Running direction", 0, [(0, "Forward"), (1, "Reverse"), (2, "Reverse disabled")]),
            num("Carrier frequency", TYPE, 10, "0.5", "3.0", "kHz", "Switching frequency of the power units"),
            sel("Parameter initialisation", 0, [(0, "No operation"), (1, "Restore factory defaults"), (2, "Clear fault records")]),
        ] + [num(f"Multi-speed {i}", f"{10 * i}.00", 100, "0.00", "P00.03", "Hz", f"Frequency of multi-speed step {i}") for i in range(1, 9)]),
        (1, "Motor parameters", [
            num("Motor rated power", TYPE, 1, "100", "20000", "kW", "From the motor nameplate"),
            num("Motor rated voltage", "6000", 1, "1000", "11000", "V", "From the motor nameplate"),
            num("Motor rated current", TYPE, 10, "1.0", "2000.0", "A", "From the motor nameplate"),
            num("Motor rated frequency", "50.00", 100, "1.00", "P00.03", "Hz", "From the motor nameplate"),
            num("Motor rated speed", "1480", 1, "1", "6000", "rpm", "From the motor nameplate"),
            num("Motor pole pairs", "2", 1, "1", "32", "", "From the motor nameplate"),
            num("Motor no-load current", TYPE, 10, "0.1", "P01.02", "A", "Below the rated current"),
            sel("Motor auto-tuning", 0, [(0, "No operation"), (1, "Static auto-tuning")]),
        ]),
        (2, "Run control", [
            sel("Start mode", 2, [(0, "Direct start"), (1, "DC braking before start"), (2, "Speed tracking start")]),
            num("Start frequency", "1.00", 100, "0.00", "10.00", "Hz", "Output frequency at start"),
            sel("Stop mode", 0, [(0, "Decelerate to stop"), (1, "Coast to stop")]),
            num("Flux-on time before start", "3.0", 10, "0.0", "60.0", "s", "Pre-excitation time"),
            num("Torque boost", "2.0", 10, "0.0", "20.0", "%", "Boost at low frequency"),
            sel("Instantaneous power loss ride-through", 1, [(0, "Disabled"), (1, "Enabled")]),
            num("Ride-through time", "5.0", 10, "0.0", "30.0", "s", "Longest supply loss the drive rides through"),
        ]),
        (3, "Vector control", lv_vector()),
        (4, "Power units", [
            sel("Units per phase", 6, [(3, "3 units"), (4, "4 units"), (5, "5 units"), (6, "6 units"), (7, "7 units"), (8, "8 units"), (9, "9 units")]),
            num("Unit rated voltage", "577", 1, "400", "1200", "V", "Rated AC voltage of one power unit"),
            sel("Unit bypass", 1, [(0, "Disabled"), (1, "Automatic bypass of a failed unit"), (2, "Bypass with neutral shift")]),
            num("Unit DC undervoltage level", "650", 1, "400", "900", "V", "A unit below it is reported"),
            num("Unit DC overvoltage level", "1150", 1, "900", "1400", "V", "A unit above it is reported"),
            num("Unit overtemperature level", "85", 1, "50", "100", "\u00b0C", "A unit above it is reported"),
            num("Unit communication timeout", "50", 1, "10", "1000", "ms", "Optical-fibre link to the unit"),
        ]),
        (5, "Transformer and input", [
            sel("Rated input voltage", 0, [(0, "6 kV"), (1, "6.6 kV"), (2, "10 kV"), (3, "11 kV")]),
            num("Input voltage tap", "0", 1, "-5", "5", "%", "Tap of the input transformer"),
            num("Transformer overtemperature alarm", "130", 1, "80", "180", "\u00b0C", "Alarm level of the winding temperature"),
            num("Transformer overtemperature trip", "150", 1, "80", "200", "\u00b0C", "Trip level of the winding temperature"),
            sel("Cooling fan control", 1, [(0, "Always on"), (1, "On while running"), (2, "Temperature controlled")]),
        ]),
        (6, "Inputs and outputs", [
            sel(f"DI{i + 1} terminal function", d, [(0, "No function"), (1, "Remote start"), (2, "Remote stop"), (3, "Fault reset"),
                                                   (4, "Emergency stop"), (5, "High voltage ready"), (6, "External fault")])
            for i, d in enumerate([1, 2, 3, 4, 5, 6])
        ] + [
            sel("Relay 1 function", 1, [(0, "No output"), (1, "Drive running"), (2, "Fault output"), (3, "Ready"), (4, "Alarm")]),
            sel("Relay 2 function", 2, [(0, "No output"), (1, "Drive running"), (2, "Fault output"), (3, "Ready"), (4, "Alarm")]),
            num("AI1 minimum input", "4.00", 100, "0.00", "20.00", "mA", "Input for the minimum setting"),
            num("AI1 maximum input", "20.00", 100, "0.00", "20.00", "mA", "Input for the maximum setting"),
        ]),
        (7, "Bypass cabinets", [
            user_password(),
            sel("Transfer to line on fault", 1, [(0, "Disabled"), (1, "Enabled")]),
            num("Synchronisation phase window", "5.0", 10, "1.0", "20.0", "\u00b0", "Phase window of the synchronous transfer"),
            num("Synchronisation voltage window", "3.0", 10, "1.0", "10.0", "%", "Voltage window of the synchronous transfer"),
            num("Contactor close delay", "100", 1, "20", "1000", "ms", "Delay of the line contactor"),
            num("Contactor open delay", "50", 1, "20", "1000", "ms", "Delay of the drive contactor"),
            num("Transfer timeout", "2.0", 10, "0.5", "10.0", "s", "Longest transfer before a fault"),
            num("Motor demagnetisation time", "1.0", 10, "0.1", "10.0", "s", "Wait before closing onto the line"),
            sel("Cabinet 1 present", 1, [(0, "No"), (1, "Yes")]),
            sel("Cabinet 2 present", 0, [(0, "No"), (1, "Yes")]),
            num("Number of bypass cabinets", "1", 1, "0", "4", "", "Motors the drive serves through bypass cabinets", access=2),
            sel("Bypass mode", 0, [(0, "No bypass cabinet"), (1, "Manual bypass"), (2, "Automatic bypass"), (3, "Synchronous transfer")]),
        ]),
        (8, "Fault information", [
            ro("Current fault code", 1, "", "0: no fault; otherwise the DSP fault bits"),
            hexcode("Unit fault word low", "0x0000", "0", "65535", "ARM fault bits 0 to 15", access=2),
            hexcode("Unit fault word high", "0x0000", "0", "65535", "ARM fault bits 16 to 31", access=2),
            hexcode("Cabinet alarm word", "0x0000", "0", "65535", "Bypass and cabinet alarm bits", access=2),
        ] + [ro(n, s, u, "Recorded when the fault occurred") for n, s, u in [
            ("Output frequency at fault", 100, "Hz"), ("Output current at fault", 10, "A"),
            ("Output voltage at fault", 1, "V"), ("Input voltage at fault", 1, "V"),
            ("Input current at fault", 10, "A"), ("Motor speed at fault", 1, "rpm"),
            ("Transformer temperature at fault", 1, "\u00b0C"), ("Cabinet temperature at fault", 1, "\u00b0C"),
            ("Running time at fault", 1, "h"), ("Faulty unit number", 1, ""),
            ("Unit DC voltage at fault", 1, "V"), ("Unit temperature at fault", 1, "\u00b0C"),
            ("Year of fault", 1, ""), ("Month of fault", 1, ""), ("Day of fault", 1, ""),
            ("Hour of fault", 1, ""), ("Minute of fault", 1, ""), ("Second of fault", 1, ""),
            ("Set frequency at fault", 100, "Hz"), ("Command source at fault", 1, "")]]),
        (9, "Protection", lv_protection()[:2] + [
            num("Motor overcurrent level", "150.0", 10, "100.0", "250.0", "%", "In percent of the motor rated current"),
            num("Output overvoltage level", "115.0", 10, "100.0", "130.0", "%", "In percent of the motor rated voltage"),
            num("Input undervoltage level", "75.0", 10, "50.0", "95.0", "%", "In percent of the rated input voltage"),
            sel("Restart after power loss", 0, [(0, "Disabled"), (1, "Enabled")]),
        ]),
        (10, "Communication", lv_comm(True)),
        (20, "Factory parameters", factory(0) + [
            num("Output voltage calibration", "100.0", 10, "80.0", "120.0", "%", "Gain of the output voltage measurement"),
            num("Input voltage calibration", "100.0", 10, "80.0", "120.0", "%", "Gain of the input voltage measurement"),
        ]),
    ]
    v110 = [(n, t, list(c)) for n, t, c in groups]
    v110[4][2].append(num("Unit fibre retry count", "3", 1, "0", "10", "", "Retries before a unit link counts as lost"))
    names = [
        ("Grid voltage", "V", 1), ("Input current", "A", 10), ("Output voltage", "V", 1), ("Output current", "A", 10),
        ("Output frequency", "Hz", 100), ("Set frequency", "Hz", 100), ("Motor speed", "rpm", 1),
        ("Output power", "kW", 1), ("Power factor", "", -100), ("Output torque", "%", -10),
        ("Transformer temperature", "\u00b0C", 1), ("Cabinet temperature", "\u00b0C", 1),
        ("Input terminal state", "-", 1), ("Output terminal state", "-", 1), ("DSP fault word", "-", 1),
        ("ARM fault word low", "-", 1), ("ARM fault word high", "-", 1), ("Cabinet alarm word", "-", 1),
        ("Active units per phase", "", 1), ("Bypassed units", "", 1),
    ]
    status = [(4000, 4000, "Run state", "-", 1, "77", "11", 1)]
    for i, (n, u, s) in enumerate(names):
        status.append((4001 + i, 4001 + i, n, u, s, "66", "11", 1 if i in (0, 2, 3, 4, 10) else 0))
    for phase in "ABC":
        for unit in range(1, 10):
            status.append((4000 + len(status), 4000 + len(status), f"Unit {phase}{unit} DC voltage", "V", 1, "55", "22", 0))
    for n, u, s in [("Phase A highest unit temperature", "\u00b0C", 1), ("Phase B highest unit temperature", "\u00b0C", 1),
                    ("Phase C highest unit temperature", "\u00b0C", 1), ("Grid frequency", "Hz", 100),
                    ("Input power", "kW", 1), ("Reactive power", "kvar", -1), ("Running hours", "h", 1),
                    ("Power-on hours", "h", 1), ("Number of starts", "", 1), ("Number of faults", "", 1),
                    ("Energy consumed high word", "kWh", 1), ("Energy consumed low word", "kWh", 1)]:
        status.append((4000 + len(status), 4000 + len(status), n, u, s, "33", "33", 0))
    assert len(status) == 60 and status[58][2].endswith("high word")
    words = {4: (2, "P01.02*0.1"), 5: (4, "P00.03*0.01 P01.03"), 9: (1, "0.01"), 12: (0, "")}
    dsp = ["Output overcurrent", "Output overvoltage", "Input undervoltage", "Input overvoltage", "Input phase loss",
           "Output phase loss", "Motor overload", "Transformer overtemperature", "Cabinet door open",
           "Emergency stop", "Fan fault", "External fault", "Control power loss", "High voltage loss",
           "Output ground fault", "Encoder fault"]
    arm = [f"Unit {p}{u} fault" for p in "ABC" for u in range(1, 9)] + ["Unit link lost", "Unit bypass limit reached",
                                                                       "Unit DC overvoltage", "Unit DC undervoltage"]
    cab = ["Bypass cabinet 1 not ready", "Bypass cabinet 2 not ready", "Line contactor fault", "Drive contactor fault",
           "Synchronisation timeout", "Transfer failed", "Cabinet overtemperature", "Isolator open",
           "Cabinet 1 interlock", "Cabinet 2 interlock", "Cabinet fan fault", "Cabinet door open",
           "Earthing switch closed", "Cabinet control power loss", "Cabinet communication lost", "Cabinet emergency stop"]
    causes = {
        1: (["Output current above the overcurrent level."], ["Check the motor cable and lengthen the acceleration."]),
        3: (["Input voltage below the undervoltage level."], ["Check the supply and the input transformer."]),
        26: (["Power unit B2 reported a fault."], ["Read the unit alarms in the power-unit view."]),
        45: (["Bypass cabinet 1 does not report ready."], ["Check the cabinet's isolator and control power."]),
    }
    alarms = (dsp + arm[:28] + cab, causes, "F")
    assert len(alarms[0]) == 60
    kq_bits = [f"DI{i} terminal" for i in range(1, 7)] + ["Door switch", "Isolator closed", "Earthing switch",
               "High voltage ready", "Transformer alarm", "Transformer trip", "Cabinet 1 ready", "Cabinet 2 ready",
               "Fan feedback", "Emergency stop button"]
    write_model("KQ6600", groups, run_variables(), reg_dec, 0x2002, status, 0x4100, words, (kq_bits, 6), alarms,
                [("V1.10", v110)])


if __name__ == "__main__":
    main()
