#!/usr/bin/env python3
"""Prints the sample inventory as one transaction of the session protocol.

examples/ is made from it by writing it through a real corvaned and
exporting with -e (see scripts/make_examples.sh).
"""

rows = []


def ins(table, *values):
    rows.append(["INS", table, *values])


ins("sites", "North", "1 Harbour Road, Northport", "Main data centre")
ins("sites", "South", "7 Mill Lane, Southby", "Disaster recovery site")
ins("floors", "North", "Ground", "")
ins("rooms", "North", "Hall A", "", "Ground")
ins("rooms", "North", "Store", "Spares and stock", "")
ins("rooms", "South", "Hall 1", "", "")
# site, room, name, units, notes, kind
ins("racks", "North", "Hall A", "A1", "42", "", "Rack")
ins("racks", "North", "Hall A", "A2", "42", "", "Rack")
ins("racks", "North", "Store", "Shelf 1", "", "", "Shelf")
ins("racks", "South", "Hall 1", "R1", "42", "", "Rack")
for m in ("Dell", "Cisco", "Juniper", "APC"):
    ins("manufacturers", m, "")
# manufacturer, model, type, height, ports, power inputs, notes, outlets
ins("models", "Dell", "PowerEdge R650", "Server", "1", "2", "2", "", "")
ins("models", "Cisco", "C9300-48T", "Switch", "1", "48", "2", "", "")
ins("models", "Juniper", "SRX345", "Firewall", "1", "8", "1", "", "")


def item(serial, type_, tag, maker, model, host, status, site, room, loc, pos, height="1",
         notes="", cpu="", mem="", date="2024-03-01", po="PO-1001", project=""):
    ins("items", serial, type_, tag, maker, model, notes, host, date, po, status, site, room,
        loc, pos, height, cpu, mem, project)


item("FOC2401A1", "Switch", "N-SW-01", "Cisco", "C9300-48T", "n-sw-01", "Deployed",
     "North", "Hall A", "A1", "42")
item("FOC2401A2", "Switch", "N-SW-02", "Cisco", "C9300-48T", "n-sw-02", "Deployed",
     "North", "Hall A", "A2", "42")
item("CV3417AF0", "Firewall", "N-FW-01", "Juniper", "SRX345", "n-fw-01", "Deployed",
     "North", "Hall A", "A1", "40")
for i in range(1, 7):
    rack = "A1" if i <= 4 else "A2"
    item(f"7XK2{i:02d}3", "Server", f"N-SRV-{i:02d}", "Dell", "PowerEdge R650",
         f"n-srv-{i:02d}", "Deployed", "North", "Hall A", rack, str(10 + i),
         cpu="2 x Xeon Silver 4310", mem="256 GB DDR4", project="Billing" if i <= 2 else "")
item("7XK2073", "Server", "N-SRV-07", "Dell", "PowerEdge R650", "", "Stock",
     "North", "Store", "Shelf 1", "", notes="Spare, unboxed")
item("", "Monitor", "N-MON-01", "", "", "", "Stock", "North", "Store", "Shelf 1", "",
     notes="Crash cart screen")
item("FOC2402B1", "Switch", "S-SW-01", "Cisco", "C9300-48T", "s-sw-01", "Deployed",
     "South", "Hall 1", "R1", "42")
for i in range(1, 5):
    item(f"7XK3{i:02d}3", "Server", f"S-SRV-{i:02d}", "Dell", "PowerEdge R650",
         f"s-srv-{i:02d}", "Deployed", "South", "Hall 1", "R1", str(10 + i),
         cpu="2 x Xeon Silver 4310", mem="128 GB DDR4")
item("ZA2301012", "PDU", "N-PDU-A1", "APC", "AP8853", "", "Deployed", "North", "Hall A",
     "A1", "", notes="Zero-U, rear left")
item("ZA2301013", "PDU", "S-PDU-R1", "APC", "AP8853", "", "Deployed", "South", "Hall 1",
     "R1", "")
item("LT-5521", "Laptop", "N-LAP-01", "Dell", "Latitude 5440", "", "Reserved", "North",
     "Store", "Shelf 1", "", notes="For the night shift")

# device, port, kind, type, speed, notes
for sw in ("N-SW-01", "N-SW-02", "S-SW-01"):
    for p in range(1, 9):
        ins("ports", sw, f"Gi1/0/{p}", "Network", "RJ45 1G", "1G", "")
    ins("ports", sw, "Te1/1/1", "Network", "SFP+", "10G", "Uplink")
for srv in [f"N-SRV-{i:02d}" for i in range(1, 8)] + [f"S-SRV-{i:02d}" for i in range(1, 5)]:
    ins("ports", srv, "eth0", "Network", "RJ45 1G", "1G", "")
    ins("ports", srv, "idrac", "Management", "RJ45 1G", "1G", "")
ins("ports", "N-FW-01", "ge-0/0/0", "Network", "RJ45 1G", "1G", "Outside")
ins("ports", "N-FW-01", "ge-0/0/1", "Network", "RJ45 1G", "1G", "Inside")


def cable(cid, status, type_, speed, a, ap, b, bp, grade="Cat6", color="Blue",
          length="2 m", vlan="", notes=""):
    ins("connections", cid, status, type_, speed, a, ap, "", "", b, bp, "", "", grade, color,
        length, vlan, "", notes)


n = 0
for i in range(1, 5):
    n += 1
    cable(f"C-{n:04d}", "Active", "Copper", "1G", f"N-SRV-{i:02d}", "eth0", "N-SW-01",
          f"Gi1/0/{i}", vlan="110")
for i in range(5, 7):
    n += 1
    cable(f"C-{n:04d}", "Active", "Copper", "1G", f"N-SRV-{i:02d}", "eth0", "N-SW-02",
          f"Gi1/0/{i}", vlan="110")
for i in range(1, 5):
    n += 1
    cable(f"C-{n:04d}", "Active", "Copper", "1G", f"S-SRV-{i:02d}", "eth0", "S-SW-01",
          f"Gi1/0/{i}", vlan="210")
cable("C-0011", "Active", "Fiber MM", "10G", "N-SW-01", "Te1/1/1", "N-SW-02", "Te1/1/1",
      grade="OM4", color="Aqua", length="5 m", vlan="trunk")
cable("C-0012", "Active", "Copper", "1G", "N-FW-01", "ge-0/0/1", "N-SW-01", "Gi1/0/8",
      color="Red", vlan="trunk")
# What the checks are meant to find: a cable to equipment the Inventory does
# not hold, one to a server still in stock, and an active cable with one end
# left blank.
cable("C-0013", "Active", "Copper", "1G", "N-FW-01", "ge-0/0/0", "isp-handoff", "1",
      color="Yellow", notes="Carrier hand-off")
cable("C-0014", "Active", "Copper", "1G", "N-SRV-07", "eth0", "N-SW-02", "Gi1/0/7")
cable("C-0015", "Active", "Copper", "1G", "N-SW-02", "Gi1/0/8", "", "", notes="Left for a survey")
cable("C-0016", "Planned", "Copper", "1G", "N-SRV-01", "idrac", "N-SW-01", "Gi1/0/5",
      color="Grey")

# item, category, part, manufacturer, spec, connector, color, length, speed,
# quantity, minimum, location, notes, class
ins("supplies", "LC-LC OM4 duplex patch cable 2 m", "Fiber patch cable", "", "", "OM4 duplex",
    "LC/LC", "Aqua", "2 m", "", "40", "10", "North / Store / Shelf 1", "", "")
ins("supplies", "Cat6 patch cable 2 m", "Copper patch cable", "", "", "Cat6 UTP", "RJ45",
    "Blue", "2 m", "", "3", "20", "North / Store / Shelf 1", "", "")
ins("supplies", "10GBASE-SR SFP+ module", "SFP / SFP+ module", "SFP-10G-SR", "Cisco",
    "10GBASE-SR", "SFP+", "", "", "10G", "0", "4", "North / Store / Shelf 1", "", "")
ins("supplies", "Power supply for PowerEdge R650", "Spare part", "450-AKLF", "Dell", "", "",
    "", "", "", "2", "1", "North / Store / Shelf 1", "", "")
ins("supplies", "Cable ties, pack of 100", "Labels and ties", "", "", "", "", "Black", "", "",
    "12", "", "South / Hall 1", "", "")


def esc(s):
    return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


print("HELLO\t1\tsample")
print("TXN")
for r in rows:
    print("\t".join(esc(f) for f in r))
print("COMMIT")
print("BYE")
