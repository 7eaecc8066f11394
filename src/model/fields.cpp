// The fields of the fifteen tables in field order, with their fixed choice
// lists. The order and the count of each table's fields are those of every
// stored and exchanged row (journal, protocol, CSV, JSON): never reorder.
#include <array>
#include <string_view>

#include "model/field_index.h"
#include "model/schema.h"

namespace model::detail {

// clang-format off
namespace {

using K = FieldKind;
using C = ChoiceSource;
using S = std::string_view;

// Shared by the type field of the items and that of the models, so a change here shows in both.
// Each also names the Types source beside this fixed list, and the items' hint lets the user type
// a word of their own. The array takes its size from its entries, so a new word needs no count
// changed.
constexpr S EQUIPMENT_TYPES[] = {
    "Server", "Switch", "Router", "Firewall", "Laptop", "Desktop", "Workstation", "Monitor",
    "Storage", "UPS", "PDU", "Access Point", "Patch Panel", "Printer", "Phone", "Tablet", "Other",
};
// Backs a Menu field, where the type field above is a Suggest field. The hint of the items' status
// field explains the same four words, so a word changed here must be changed in that text too.
constexpr S ITEM_STATUSES[] = {
    "Deployed", "Reserved", "Stock", "Decommissioned",
};
// Kept apart from the item statuses: Decommissioned is the one word in both lists, and changing it
// in one leaves the other as it was.
constexpr S CONNECTION_STATUSES[] = {
    "Active", "Planned", "Spare", "Disabled", "Decommissioned",
};
// These words name the medium or the use of a link, while the grade of its cable has a field and a
// list of its own, CABLE_GRADES. A link over OM4 fiber, for example, has the type Fiber MM and the
// cable OM4.
constexpr S CONNECTION_TYPES[] = {
    "Copper", "Fiber MM", "Fiber SM", "DAC", "AOC", "Console", "Stack", "Power", "Other",
};
// Shared by four fields: the speed of connections, supplies, ports and port types. The entries
// rise from 10M to 400G, but they are plain text, and sorting them as strings would lose that
// order: "100G" comes before "10M", because '0' is less than 'M'.
constexpr S SPEEDS[] = {
    "10M", "100M", "1G", "2.5G", "5G", "10G", "25G", "40G", "50G", "100G", "200G", "400G",
};
// Grouped by kind of cable: the Cat grades are twisted-pair copper, OM is multimode fiber, OS is
// single-mode fiber, and Twinax and Coax close the list.
constexpr S CABLE_GRADES[] = {
    "Cat5e", "Cat6", "Cat6a", "Cat7", "Cat8", "OM1", "OM2", "OM3", "OM4", "OM5", "OS1", "OS2",
    "Twinax", "Coax",
};
// Shared by the color fields of connections and supplies, so that a cable in stock and a cable in
// use are offered the same words.
constexpr S COLORS[] = {
    "Blue", "Yellow", "Orange", "Aqua", "Lime", "Green", "Red", "Black", "White", "Grey",
    "Purple", "Pink", "Violet",
};
// Shared by connections and supplies. Each entry carries its unit, metres first and then feet,
// because the length fields hold text and not a number: "10 m" and "10 ft" would be the same value
// without it.
constexpr S LENGTHS[] = {
    "0.5 m", "1 m", "2 m", "3 m", "5 m", "7 m", "10 m", "15 m", "20 m", "30 m", "50 m", "100 m",
    "1 ft", "3 ft", "5 ft", "7 ft", "10 ft", "15 ft", "25 ft",
};
// The hint of the supplies' class field says that a blank class is taken from the category. Before
// renaming a category here, check what depends on its exact wording.
constexpr S SUPPLY_CATEGORIES[] = {
    "Fiber patch cable", "Copper patch cable", "SFP / SFP+ module", "QSFP module",
    "DAC / AOC cable", "Bulk fiber", "Connector / adapter", "Power cable", "Rack hardware",
    "Spare part", "Labels and ties", "Tools", "Other",
};
// Three sorts of specification in one list, in this order: fiber grades, copper categories and
// Ethernet optic standards. The field's hint names the same three, and the category field tells
// which sort applies to a row.
constexpr S SUPPLY_SPECS[] = {
    "OM3 duplex", "OM4 duplex", "OM5 duplex", "OS2 duplex", "OS2 simplex", "Cat5e UTP",
    "Cat6 UTP", "Cat6a UTP", "Cat6a shielded", "1000BASE-T", "1000BASE-SX", "1000BASE-LX",
    "10GBASE-SR", "10GBASE-LR", "25GBASE-SR", "40GBASE-SR4", "100GBASE-SR4", "100GBASE-LR4",
};
// Holds both the ends of a cable, as LC/SC with one connector at each end, and the form factors of
// modules, as SFP28, because a supply row has a single connector field for both.
constexpr S CONNECTORS[] = {
    "LC/LC", "LC/SC", "SC/SC", "LC/ST", "ST/ST", "MPO/MTP", "RJ45", "SFP", "SFP+", "SFP28",
    "QSFP+", "QSFP28", "Bare / pigtail",
};
// Backs a Menu field that may also stay blank, in which case, by its hint, the class follows from
// the category. The blank is not an entry of this list.
constexpr S SUPPLY_CLASSES[] = {
    "Supply", "Part", "Cable",
};
// Shared by the kind of a port and the class of a port type, both Menu fields, so a port type's
// class is always a word that the kind of a port offers too. Splitting the list would let the two
// drift apart.
constexpr S PORT_KINDS[] = {
    "Network", "Power in", "Power out", "Console", "Management", "Other",
};
// Rack is the kind that has units; the hints of the locations table say that the other kinds can
// be shared by any number of items. The same five words are spelled out in the hint of the kind
// field, and in lower case in that of the items' location field.
constexpr S LOCATION_KINDS[] = {
    "Rack", "Shelf", "Desk", "Bin", "Closet",
};

}  // namespace

// Inventory
namespace {
// The number in an alias list's name is the position of its field, so this one belongs to row 0 of
// ITEM_FIELDS. No assertion checks that pairing: when a row moves, its alias list has to move with
// it. The words are in lower case without spaces, so a new one should be written the same way.
constexpr S ITEM_ALIASES_0[] = {"serialnumber", "serial", "sn", "serialno", "serialnum"};
// The word category means the component type here, but in the connections table it stands for the
// cable grade and in supplies for a field of its own. A word has a meaning only within its table.
constexpr S ITEM_ALIASES_1[] = {"componenttype", "type", "category", "devicetype", "assettype"};
constexpr S ITEM_ALIASES_2[] = {"assettag", "tag", "assetid", "assetnumber", "inventorynumber"};
constexpr S ITEM_ALIASES_3[] = {"manufacturer", "make", "vendor", "brand", "mfr"};
constexpr S ITEM_ALIASES_4[] = {"model", "modelnumber", "modelname"};
// A description counts as notes for items, while in the supplies table the same word names the
// item itself.
constexpr S ITEM_ALIASES_5[] = {"notes", "note", "comments", "comment", "description"};
// The word devicename leads to the hostname and not to the asset tag, although the ports table
// identifies its device by the asset tag.
constexpr S ITEM_ALIASES_6[] = {"hostname", "host", "fqdn", "dnsname", "computername", "devicename"};
constexpr S ITEM_ALIASES_7[] = {"purchasedate", "date", "purchased", "dateofpurchase", "bought"};
constexpr S ITEM_ALIASES_8[] = {"po", "ponumber", "purchaseorder", "pono"};
constexpr S ITEM_ALIASES_9[] = {"status", "state", "deployment", "stockstatus", "inservice"};
constexpr S ITEM_ALIASES_10[] = {"site", "sitename"};
constexpr S ITEM_ALIASES_11[] = {"room", "roomname"};
// Rack words name the location field, as a rack is one of the kinds of location; room and site
// words have lists of their own just above.
constexpr S ITEM_ALIASES_12[] = {"rack", "rackname", "racknumber", "place"};
// One letter separates two fields: rackunit, in the singular, is the position where an item
// starts, and rackunits, in the list below, is its height. An item with position 12 and height 2
// fills units 12 and 13.
constexpr S ITEM_ALIASES_13[] = {"position", "rackposition", "ustart", "rackunit", "startunit", "uposition"};
constexpr S ITEM_ALIASES_14[] = {"height", "rackunits", "uheight", "units", "heightu"};
constexpr S ITEM_ALIASES_15[] = {"cpu", "processor", "processors"};
constexpr S ITEM_ALIASES_16[] = {"memory", "ram", "mem"};
constexpr S ITEM_ALIASES_17[] = {"project", "projectname", "projectcode", "job"};
}  // namespace

// A const object at namespace scope has internal linkage unless it was declared extern before.
// This declaration gives the table external linkage, so other source files can refer to it;
// without it the definition below could be visible in this file alone. The other tables follow the
// same pattern.
extern const std::array<FieldSchema, 18> ITEM_FIELDS;
// Each row holds two titles, the second often shorter, then the key, the fixed choices, the hint,
// the aliases, two numbers, the choice source, the field kind and a flag. The key is what the
// assertions at the end compare. Empty braces mean no fixed choices. Site, room and location form
// a chain: a room name is unique only within its site and a location name only within its room, so
// the three are read together.
constexpr std::array<FieldSchema, 18> ITEM_FIELDS = {{
    // 0
    {"Serial Number", "Serial Number", "serial", {},
     "The manufacturer's serial number. An Asset Tag or a Serial Number is required.",
     ITEM_ALIASES_0, 64, 24, C::None, K::Text, false},
    // 1
    {"Component Type", "Type", "type", EQUIPMENT_TYPES,
     "What kind of equipment it is. Pick from the list or type your own.",
     ITEM_ALIASES_1, 40, 14, C::Types, K::Suggest, false},
    // 2
    {"Asset Tag", "Asset Tag", "tag", {},
     "Your label on the equipment. Must be unique. Needs a tag or a serial number.",
     ITEM_ALIASES_2, 40, 16, C::None, K::Text, false},
    // 3
    {"Manufacturer", "Manufacturer", "manufacturer", {},
     "Who made it. Manufacturers from Config and ones already used are offered.",
     ITEM_ALIASES_3, 64, 18, C::Manufacturers, K::Suggest, false},
    // 4
    {"Model", "Model", "model", {},
     "The model name or number. Models of the manufacturer, from Config, are offered.",
     ITEM_ALIASES_4, 80, 24, C::Models, K::Suggest, false},
    // 5
    {"Notes", "Notes", "notes", {},
     "Anything worth remembering.",
     ITEM_ALIASES_5, 1000, 40, C::None, K::Text, false},
    // 6
    {"Hostname", "Hostname", "hostname", {},
     "Network name, as sw-core-01. No two items share one.",
     ITEM_ALIASES_6, 253, 22, C::None, K::Text, false},
    // 7
    {"Purchase Date", "Purchase Date", "date", {},
     "Year first: 2025-03-09. Slashes and dots are accepted, and so is the word today.",
     ITEM_ALIASES_7, 16, 15, C::None, K::Date, false},
    // 8
    {"PO", "PO", "po", {},
     "The purchase order number.",
     ITEM_ALIASES_8, 40, 16, C::None, K::Text, false},
    // 9
    {"Status", "Status", "status", ITEM_STATUSES,
     "Deployed: in service. Reserved, Stock: on the shelf. Decommissioned: retired.",
     ITEM_ALIASES_9, 16, 10, C::None, K::Menu, false},
    // 10
    {"Site", "Site", "site", {},
     "The site it is at. Sites are kept under Config (6).",
     ITEM_ALIASES_10, 64, 12, C::Sites, K::Menu, false},
    // 11
    {"Room", "Room", "room", {},
     "The room, from the rooms of the Site. Choose the Site first.",
     ITEM_ALIASES_11, 64, 14, C::Rooms, K::Menu, false},
    // 12
    {"Location", "Location", "location", {},
     "A rack, shelf, desk, bin or closet in the room. Shelves and bins hold many items.",
     ITEM_ALIASES_12, 64, 10, C::Locations, K::Menu, false},
    // 13
    {"Position (U)", "Pos", "position", {},
     "The lowest rack unit it fills, counted from the bottom: 12. Needs a Rack.",
     ITEM_ALIASES_13, 4, 5, C::None, K::Number, true},
    // 14
    {"Height (U)", "U", "height", {},
     "How many rack units tall it is: 1 for a 1U switch. Empty counts as 1.",
     ITEM_ALIASES_14, 4, 3, C::None, K::Number, true},
    // 15
    {"CPU", "CPU", "cpu", {},
     "The processor, for example 2 x Xeon Silver 4410Y. CPUs from Config are offered.",
     ITEM_ALIASES_15, 80, 18, C::Cpus, K::Suggest, false},
    // 16
    {"Memory", "Memory", "memory", {},
     "The memory, for example 128 GB DDR5. Memory from Config is offered.",
     ITEM_ALIASES_16, 60, 14, C::Memory, K::Suggest, false},
    // 17
    {"Project", "Project", "project", {},
     "The project the item belongs to, if any. Projects already used are offered.",
     ITEM_ALIASES_17, 80, 18, C::None, K::Suggest, false},
}};

// Connections
namespace {
// The word cable stands here, under the Cable ID, although it is also the key of field 12. That
// field's own list uses longer words such as cabletype and cablegrade.
constexpr S CONNECTION_ALIASES_0[] = {"cableid", "cable", "id", "label", "cablelabel", "linkid", "cablenumber"};
constexpr S CONNECTION_ALIASES_1[] = {"status", "state"};
// Here type means the medium of the link; the kind of cable is reached through cabletype, in the
// list of field 12.
constexpr S CONNECTION_ALIASES_2[] = {"type", "connectiontype", "linktype", "medium", "media"};
constexpr S CONNECTION_ALIASES_3[] = {"speed", "linkspeed", "rate", "bandwidth"};
// The words switch and switchname appear for the A end and have no counterpart at the B end, so a
// sheet with a single switch column describes end A.
constexpr S CONNECTION_ALIASES_4[] = {"adevice", "devicea", "fromdevice", "sourcedevice", "sidea", "aend", "adevicename", "switch", "switchname"};
constexpr S CONNECTION_ALIASES_5[] = {"aport", "porta", "fromport", "sourceport", "adeviceport"};
// The rack words belong to the location of an end, whose title is A Rack/Location. This field is
// free text with suggestions, unlike the location of an item, which is chosen from a menu.
constexpr S CONNECTION_ALIASES_6[] = {"alocation", "locationa", "arack", "racka", "aracklocation", "fromlocation"};
constexpr S CONNECTION_ALIASES_7[] = {"aserial", "serialaend", "aserialnumber", "serialnumbera", "sna"};
// The word bend is to be read as "B end", the counterpart of aend in the list of field 4.
constexpr S CONNECTION_ALIASES_8[] = {"bdevice", "deviceb", "todevice", "destinationdevice", "sideb", "bend", "bdevicename"};
constexpr S CONNECTION_ALIASES_9[] = {"bport", "portb", "toport", "destinationport", "bdeviceport"};
constexpr S CONNECTION_ALIASES_10[] = {"blocation", "locationb", "brack", "rackb", "bracklocation", "tolocation"};
constexpr S CONNECTION_ALIASES_11[] = {"bserial", "serialbend", "bserialnumber", "serialnumberb", "snb"};
// The word category means the cable grade here, as in Cat6a, and not the type of the connection.
constexpr S CONNECTION_ALIASES_12[] = {"cabletype", "cablegrade", "cablemodel", "grade", "category", "fibertype"};
constexpr S CONNECTION_ALIASES_13[] = {"color", "colour", "cablecolor", "jacketcolor"};
constexpr S CONNECTION_ALIASES_14[] = {"length", "cablelength", "len"};
// The word network is accepted because the field may hold a network's name or the word trunk as
// well as a VLAN number; for the same reason the field is Text and not Number.
constexpr S CONNECTION_ALIASES_15[] = {"vlan", "vlanid", "network", "vlans"};
// Both optic/sfp and opticsfp are listed, so the title "Optic / SFP" is covered whether or not its
// slash is kept once case and spaces are gone.
constexpr S CONNECTION_ALIASES_16[] = {"optic", "optics", "optic/sfp", "opticsfp", "sfp", "transceiver", "module", "sfpmodel"};
constexpr S CONNECTION_ALIASES_17[] = {"notes", "note", "comments", "comment", "description"};
}  // namespace

// Eighteen is also the count of the items table, so the two array types are identical and the
// compiler would accept one in place of the other. The keys checked at the end tell them apart.
extern const std::array<FieldSchema, 18> CONNECTION_FIELDS;
// Rows 4 to 7 describe end A and rows 8 to 11 end B, in the same order: device, port, location,
// serial. The B row is always the A row plus 4, as with the ports at 5 and 9. The matching rows
// also agree in their choice source and field kind, so a change to one end normally belongs in the
// other as well.
constexpr std::array<FieldSchema, 18> CONNECTION_FIELDS = {{
    // 0
    {"Cable ID", "Cable ID", "id", {},
     "The cable's label. Must be unique. Needed unless a device is given at either end.",
     CONNECTION_ALIASES_0, 40, 16, C::None, K::Text, false},
    // 1
    {"Status", "Status", "status", CONNECTION_STATUSES,
     "Whether the connection is in use.",
     CONNECTION_ALIASES_1, 16, 13, C::None, K::Menu, false},
    // 2
    {"Type", "Type", "type", CONNECTION_TYPES,
     "The kind of connection: copper, fiber, direct-attach, console, and so on.",
     CONNECTION_ALIASES_2, 24, 10, C::None, K::Suggest, false},
    // 3
    {"Speed", "Speed", "speed", SPEEDS,
     "The link speed, for example 10G.",
     CONNECTION_ALIASES_3, 16, 7, C::None, K::Suggest, false},
    // 4
    {"A Device", "A Device", "adevice", {},
     "The A-end device. Picking from the inventory fills in location and serial.",
     CONNECTION_ALIASES_4, 64, 18, C::Items, K::Suggest, false},
    // 5
    {"A Port", "A Port", "aport", {},
     "The A end's port, one of the device's ports (Ctrl-N lists them): Gi1/0/24.",
     CONNECTION_ALIASES_5, 40, 12, C::Ports, K::Suggest, false},
    // 6
    {"A Rack/Location", "A Location", "alocation", {},
     "Rack, unit or room at the A end.",
     CONNECTION_ALIASES_6, 100, 18, C::Places, K::Suggest, false},
    // 7
    {"A Serial", "A Serial", "aserial", {},
     "Serial number of the equipment (or module) at the A end.",
     CONNECTION_ALIASES_7, 64, 16, C::None, K::Text, false},
    // 8
    {"B Device", "B Device", "bdevice", {},
     "The B-end device. Picking from the inventory fills in location and serial.",
     CONNECTION_ALIASES_8, 64, 18, C::Items, K::Suggest, false},
    // 9
    {"B Port", "B Port", "bport", {},
     "The B end's port, one of the device's ports (Ctrl-N lists them).",
     CONNECTION_ALIASES_9, 40, 12, C::Ports, K::Suggest, false},
    // 10
    {"B Rack/Location", "B Location", "blocation", {},
     "Rack, unit or room at the B end.",
     CONNECTION_ALIASES_10, 100, 18, C::Places, K::Suggest, false},
    // 11
    {"B Serial", "B Serial", "bserial", {},
     "Serial number of the equipment (or module) at the B end.",
     CONNECTION_ALIASES_11, 64, 16, C::None, K::Text, false},
    // 12
    {"Cable", "Cable", "cable", CABLE_GRADES,
     "The cable grade: Cat6a, OM4, OS2, and so on.",
     CONNECTION_ALIASES_12, 40, 9, C::None, K::Suggest, false},
    // 13
    {"Color", "Color", "color", COLORS,
     "The color of the cable or jacket.",
     CONNECTION_ALIASES_13, 20, 8, C::None, K::Suggest, false},
    // 14
    {"Length", "Length", "length", LENGTHS,
     "How long the cable is, with its unit: 3 m, 10 ft.",
     CONNECTION_ALIASES_14, 20, 7, C::None, K::Suggest, false},
    // 15
    {"VLAN", "VLAN", "vlan", {},
     "The VLAN or network the link carries, or 'trunk'.",
     CONNECTION_ALIASES_15, 40, 8, C::None, K::Text, false},
    // 16
    {"Optic / SFP", "Optic", "optic", {},
     "The transceiver, for example SFP-10G-SR. Modules from your supplies are offered.",
     CONNECTION_ALIASES_16, 64, 16, C::Optics, K::Suggest, false},
    // 17
    {"Notes", "Notes", "notes", {},
     "Anything worth remembering.",
     CONNECTION_ALIASES_17, 1000, 36, C::None, K::Text, false},
}};

// Supplies
namespace {
// A column called name or description is the item itself here, which is why description is absent
// from the notes list of this table, though the notes lists of the other tables hold it.
constexpr S SUPPLY_ALIASES_0[] = {"item", "name", "description", "supply", "product", "itemname"};
// The word type stands both here and in the list of field 4, the only word that two fields of this
// table share. Which field a type column fills therefore depends on the order in which the lists
// are searched, so keep that in mind before reordering either.
constexpr S SUPPLY_ALIASES_1[] = {"category", "type", "kind", "group"};
// The words model and modelnumber lead to the part number, because supplies have no model field of
// their own.
constexpr S SUPPLY_ALIASES_2[] = {"partno", "partnumber", "part", "modelnumber", "model", "sku", "mpn", "modelno"};
// The supplier counts as the manufacturer, as this table has no separate field for the seller.
constexpr S SUPPLY_ALIASES_3[] = {"manufacturer", "make", "vendor", "brand", "mfr", "supplier"};
constexpr S SUPPLY_ALIASES_4[] = {"spec", "typespec", "specification", "fibertype", "standard", "type"};
constexpr S SUPPLY_ALIASES_5[] = {"connector", "connectors", "connectortype", "ends", "formfactor"};
constexpr S SUPPLY_ALIASES_6[] = {"color", "colour", "jacketcolor"};
constexpr S SUPPLY_ALIASES_7[] = {"length", "len", "size"};
constexpr S SUPPLY_ALIASES_8[] = {"speed", "rate", "rating", "bandwidth"};
// The word stock means the quantity on hand here; in the items table Stock is one of the status
// values.
constexpr S SUPPLY_ALIASES_9[] = {"quantity", "qty", "count", "onhand", "stock", "amount"};
constexpr S SUPPLY_ALIASES_10[] = {"minqty", "minimumqty", "minimum", "min", "reorderlevel", "reorderat", "reorderpoint", "minimumquantity"};
// Room, shelf and bin all lead to one field, since a supply row keeps its place as a single text
// and not as the site, room and location of an item.
constexpr S SUPPLY_ALIASES_11[] = {"location", "storage", "shelf", "bin", "room"};
constexpr S SUPPLY_ALIASES_12[] = {"notes", "note", "comments", "comment"};
constexpr S SUPPLY_ALIASES_13[] = {"class", "supplyclass", "linetype"};
}  // namespace

// The count must match the rows. One row too many does not compile; one too few would leave an
// empty row at the end, which the assertion for position 13 turns into a compile error.
extern const std::array<FieldSchema, 14> SUPPLY_FIELDS;
// Quantity and minimum are the two Number fields, and their keys are the short qty and min, while
// the position constants are called QUANTITY and MINIMUM. By the hint of the minimum, a quantity
// equal to it already gives a warning: with a minimum of 5, a stock of 5 is reported and a stock
// of 6 is not.
constexpr std::array<FieldSchema, 14> SUPPLY_FIELDS = {{
    // 0
    {"Item", "Item", "item", {},
     "What it is, in your own words, for example 'LC-LC duplex patch cable'. Required.",
     SUPPLY_ALIASES_0, 80, 26, C::None, K::Text, false},
    // 1
    {"Category", "Category", "category", SUPPLY_CATEGORIES,
     "The kind of supply. Pick from the list or type your own.",
     SUPPLY_ALIASES_1, 40, 18, C::None, K::Suggest, false},
    // 2
    {"Part / Model No.", "Part No.", "part", {},
     "The manufacturer's part or model number.",
     SUPPLY_ALIASES_2, 64, 18, C::None, K::Text, false},
    // 3
    {"Manufacturer", "Manufacturer", "manufacturer", {},
     "Who made it. Manufacturers from Config and ones already used are offered.",
     SUPPLY_ALIASES_3, 64, 16, C::Manufacturers, K::Suggest, false},
    // 4
    {"Type / Spec", "Spec", "spec", SUPPLY_SPECS,
     "The specification: fiber grade, copper category, or optic standard.",
     SUPPLY_ALIASES_4, 80, 16, C::None, K::Suggest, false},
    // 5
    {"Connector", "Connector", "connector", CONNECTORS,
     "The connectors, for example LC/LC, or the module form factor.",
     SUPPLY_ALIASES_5, 40, 12, C::None, K::Suggest, false},
    // 6
    {"Color", "Color", "color", COLORS,
     "The color of the cable or jacket.",
     SUPPLY_ALIASES_6, 20, 8, C::None, K::Suggest, false},
    // 7
    {"Length", "Length", "length", LENGTHS,
     "The length, with its unit: 3 m, 10 ft.",
     SUPPLY_ALIASES_7, 20, 7, C::None, K::Suggest, false},
    // 8
    {"Speed", "Speed", "speed", SPEEDS,
     "The speed rating, for example 10G.",
     SUPPLY_ALIASES_8, 16, 6, C::None, K::Suggest, false},
    // 9
    {"Quantity", "Qty", "qty", {},
     "How many on hand: a whole number. On the list, + and - add or remove one.",
     SUPPLY_ALIASES_9, 9, 7, C::None, K::Number, true},
    // 10
    {"Minimum Qty", "Min", "min", {},
     "Optional. The Checks page warns when the quantity is at or below this.",
     SUPPLY_ALIASES_10, 9, 6, C::None, K::Number, true},
    // 11
    {"Location", "Location", "location", {},
     "Where it is stored: a room, shelf or bin.",
     SUPPLY_ALIASES_11, 100, 18, C::Places, K::Suggest, false},
    // 12
    {"Notes", "Notes", "notes", {},
     "Anything worth remembering.",
     SUPPLY_ALIASES_12, 1000, 30, C::None, K::Text, false},
    // 13
    {"Class", "Class", "class", SUPPLY_CLASSES,
     "Supply, Part or Cable: its type on Stock. Blank: from the category.",
     SUPPLY_ALIASES_13, 10, 8, C::None, K::Menu, false},
}};

// Ports
namespace {
// The word item leads to the device, because a port belongs to an item of the inventory and is
// tied to it by the asset tag.
constexpr S PORT_ALIASES_0[] = {"device", "item", "assettag", "tag", "host"};
constexpr S PORT_ALIASES_1[] = {"port", "portname", "name", "interface"};
// The word class is listed here because a port type calls the same property its class; both fields
// take their words from PORT_KINDS.
constexpr S PORT_ALIASES_2[] = {"kind", "class", "porttype2", "purpose"};
// The word type means the connector or module, such as SFP+, and not what the port is for, which
// is the kind above.
constexpr S PORT_ALIASES_3[] = {"porttype", "type", "connector", "media"};
constexpr S PORT_ALIASES_4[] = {"speed", "rate", "bandwidth"};
constexpr S PORT_ALIASES_5[] = {"notes", "note", "comments", "comment", "description"};
}  // namespace

extern const std::array<FieldSchema, 6> PORT_FIELDS;
// A port is identified by device and port name together, since the name is unique only on its
// device: two switches may each have a Gi1/0/1. The type is suggested from the PortTypes source
// and has no fixed list, while the speed uses the shared SPEEDS list and stays empty for power
// ports.
constexpr std::array<FieldSchema, 6> PORT_FIELDS = {{
    // 0
    {"Device", "Device", "device", {},
     "The item the port is on: its asset tag. It must be in the Inventory.",
     PORT_ALIASES_0, 40, 14, C::Items, K::Suggest, false},
    // 1
    {"Port", "Port", "port", {},
     "The port's name as printed on the device: Gi1/0/1, eth0, PSU1, Outlet 3. Unique on its device.",
     PORT_ALIASES_1, 40, 14, C::None, K::Text, false},
    // 2
    {"Kind", "Kind", "kind", PORT_KINDS,
     "What the port is for: Network, Power in (an inlet), Power out (an outlet), Console, Management, Other.",
     PORT_ALIASES_2, 16, 10, C::None, K::Menu, false},
    // 3
    {"Port Type", "Type", "type", {},
     "The connector or module: from the Port types list under Config, or your own.",
     PORT_ALIASES_3, 40, 14, C::PortTypes, K::Suggest, false},
    // 4
    {"Speed", "Speed", "speed", SPEEDS,
     "The port's speed, for example 1G or 10G. Empty for power ports.",
     PORT_ALIASES_4, 12, 6, C::None, K::Suggest, false},
    // 5
    {"Notes", "Notes", "notes", {},
     "Anything worth remembering.",
     PORT_ALIASES_5, 1000, 40, C::None, K::Text, false},
}};

// Sites
namespace {
// The same pair, name and title, serves the name field of each table of Config lists except the
// models, whose name field is called model.
constexpr S SITE_ALIASES_0[] = {"name", "title"};
constexpr S SITE_ALIASES_1[] = {"address", "street", "where"};
constexpr S SITE_ALIASES_2[] = {"notes", "note", "comments", "comment", "description"};
}  // namespace

// Sites come before rooms, floors and locations in meaning: those three tables each have a site
// field that takes its choices from the Sites source.
extern const std::array<FieldSchema, 3> SITE_FIELDS;
// The name is what rooms, floors, locations and items hold to point at a site, so it works as the
// identifier and has to be unique. The address is plain information.
constexpr std::array<FieldSchema, 3> SITE_FIELDS = {{
    // 0
    {"Name", "Name", "name", {},
     "The site: a building or a campus. Must be unique.",
     SITE_ALIASES_0, 80, 30, C::None, K::Text, false},
    // 1
    {"Address", "Address", "address", {},
     "Where it is, if you want it on record.",
     SITE_ALIASES_1, 200, 40, C::None, K::Text, false},
    // 2
    {"Notes", "Notes", "notes", {},
     "Anything worth remembering.",
     SITE_ALIASES_2, 1000, 40, C::None, K::Text, false},
}};

// Rooms
namespace {
// In this table the word site names the parent, while name is the room itself; the floors and
// locations tables follow the same rule.
constexpr S ROOM_ALIASES_0[] = {"site", "sitename"};
constexpr S ROOM_ALIASES_1[] = {"name", "title"};
constexpr S ROOM_ALIASES_2[] = {"notes", "note", "comments", "comment", "description"};
// Both spellings, storey and story, are listed beside level, so British and American sheets are
// covered.
constexpr S ROOM_ALIASES_3[] = {"floor", "level", "storey", "story"};
}  // namespace

extern const std::array<FieldSchema, 4> ROOM_FIELDS;
// The floor stands last, after the notes, and not beside the site. It is a Menu field filled from
// the Floors source and may be left empty, so a room needs a site but no floor.
constexpr std::array<FieldSchema, 4> ROOM_FIELDS = {{
    // 0
    {"Site", "Site", "site", {},
     "The site the room is in. Add the site first if it is not listed.",
     ROOM_ALIASES_0, 64, 16, C::Sites, K::Menu, false},
    // 1
    {"Name", "Name", "name", {},
     "The room: Server room, IDF 2, Store room. Unique within its site.",
     ROOM_ALIASES_1, 80, 30, C::None, K::Text, false},
    // 2
    {"Notes", "Notes", "notes", {},
     "Anything worth remembering.",
     ROOM_ALIASES_2, 1000, 40, C::None, K::Text, false},
    // 3
    {"Floor", "Floor", "floor", {},
     "The floor it is on, from the site's floors; may be left empty.",
     ROOM_ALIASES_3, 64, 10, C::Floors, K::Menu, false},
}};

// Locations
namespace {
constexpr S LOCATION_ALIASES_0[] = {"site", "sitename"};
constexpr S LOCATION_ALIASES_1[] = {"room", "roomname"};
constexpr S LOCATION_ALIASES_2[] = {"name", "title"};
// The word height means the size of the rack here, in units, whereas in the items and models
// tables it is the height of a piece of equipment.
constexpr S LOCATION_ALIASES_3[] = {"units", "rackunits", "height", "size", "u"};
constexpr S LOCATION_ALIASES_4[] = {"notes", "note", "comments", "comment", "description"};
// The word type leads to the kind, as this table has no other field that could be called a type.
constexpr S LOCATION_ALIASES_5[] = {"kind", "locationkind", "locationtype", "type"};
}  // namespace

extern const std::array<FieldSchema, 6> LOCATION_FIELDS;
// The site and room fields are menus and the name is free text, so a location can be placed only
// in a room that is offered. The units count for racks: an item at position 40 with a height of 3
// needs units 40 to 42 and just fits a rack of 42.
constexpr std::array<FieldSchema, 6> LOCATION_FIELDS = {{
    // 0
    {"Site", "Site", "site", {},
     "The site the location is in.",
     LOCATION_ALIASES_0, 64, 16, C::Sites, K::Menu, false},
    // 1
    {"Room", "Room", "room", {},
     "The room the location is in. Choose the Site first.",
     LOCATION_ALIASES_1, 64, 16, C::Rooms, K::Menu, false},
    // 2
    {"Name", "Name", "name", {},
     "Its name: A1, Shelf 3, Desk 12, Bin A-12, Closet. Unique within its room.",
     LOCATION_ALIASES_2, 80, 30, C::None, K::Text, false},
    // 3
    {"Units", "Units", "units", {},
     "Racks only: how many rack units it has, 42. Equipment is checked against it.",
     LOCATION_ALIASES_3, 4, 6, C::None, K::Number, true},
    // 4
    {"Notes", "Notes", "notes", {},
     "Anything worth remembering.",
     LOCATION_ALIASES_4, 1000, 40, C::None, K::Text, false},
    // 5
    {"Kind", "Kind", "kind", LOCATION_KINDS,
     "Rack, Shelf, Desk, Bin or Closet. Only a rack has units; any number of items share the others.",
     LOCATION_ALIASES_5, 10, 8, C::None, K::Menu, false},
}};

// Manufacturers
namespace {
// Maker words such as vendor and brand are not listed here, because in this table the manufacturer
// is the record itself and not a property of another one.
constexpr S MANUFACTURER_ALIASES_0[] = {"name", "title"};
constexpr S MANUFACTURER_ALIASES_1[] = {"notes", "note", "comments", "comment", "description"};
}  // namespace

extern const std::array<FieldSchema, 2> MANUFACTURER_FIELDS;
// These names feed the Manufacturers source used by items, supplies and models. Those fields are
// Suggest fields, so the table offers names.
constexpr std::array<FieldSchema, 2> MANUFACTURER_FIELDS = {{
    // 0
    {"Name", "Name", "name", {},
     "The manufacturer. Must be unique.",
     MANUFACTURER_ALIASES_0, 80, 30, C::None, K::Text, false},
    // 1
    {"Notes", "Notes", "notes", {},
     "Anything worth remembering.",
     MANUFACTURER_ALIASES_1, 1000, 40, C::None, K::Text, false},
}};

// Models
namespace {
constexpr S MODEL_ALIASES_0[] = {"manufacturer", "make", "vendor", "brand", "mfr"};
// The word name leads to the model, which is this table's own name field.
constexpr S MODEL_ALIASES_1[] = {"model", "modelnumber", "modelname", "name"};
constexpr S MODEL_ALIASES_2[] = {"type", "devicetype", "category"};
constexpr S MODEL_ALIASES_3[] = {"height", "rackunits", "uheight", "units", "heightu"};
constexpr S MODEL_ALIASES_4[] = {"ports", "portcount", "networkports", "portqty"};
// A bare ports column means network ports; power inputs and outlets have to be named as such to
// reach fields 5 and 7.
constexpr S MODEL_ALIASES_5[] = {"powerinputs", "power", "powerin", "psu", "psus", "powersupplies"};
// The word power alone means inputs, as do the power supply words. Outlets have their own list,
// which uses poweroutlets.
constexpr S MODEL_ALIASES_6[] = {"notes", "note", "comments", "comment", "description"};
constexpr S MODEL_ALIASES_7[] = {"outlets", "outletcount", "poweroutlets", "receptacles"};
}  // namespace

extern const std::array<FieldSchema, 8> MODEL_FIELDS;
// A model is a template for items: its type and height fill in those fields of an item, and the
// three counts describe the ports offered for a new one. A model with 48 ports, 2 power inputs and
// no outlets, for example, stands for 50 ports in all. The model name is unique for its
// manufacturer, so the first two fields identify a row together.
constexpr std::array<FieldSchema, 8> MODEL_FIELDS = {{
    // 0
    {"Manufacturer", "Manufacturer", "manufacturer", {},
     "Who makes it. Manufacturers from the list above are offered.",
     MODEL_ALIASES_0, 64, 18, C::Manufacturers, K::Suggest, false},
    // 1
    {"Model", "Model", "model", {},
     "The model name or number. Unique for its manufacturer.",
     MODEL_ALIASES_1, 80, 28, C::None, K::Text, false},
    // 2
    {"Type", "Type", "type", EQUIPMENT_TYPES,
     "What kind of equipment it is. Fills in the type of items of this model.",
     MODEL_ALIASES_2, 40, 14, C::Types, K::Suggest, false},
    // 3
    {"Height (U)", "U", "height", {},
     "How many rack units tall it is. Fills in the height of items of this model.",
     MODEL_ALIASES_3, 4, 3, C::None, K::Number, true},
    // 4
    {"Ports", "Ports", "ports", {},
     "Network ports on a new unit: offered when an item of this model is added.",
     MODEL_ALIASES_4, 4, 5, C::None, K::Number, true},
    // 5
    {"Power Inputs", "Power", "powerinputs", {},
     "Power inputs on a new unit: offered when an item of this model is added.",
     MODEL_ALIASES_5, 3, 6, C::None, K::Number, true},
    // 6
    {"Notes", "Notes", "notes", {},
     "Anything worth remembering.",
     MODEL_ALIASES_6, 1000, 40, C::None, K::Text, false},
    // 7
    {"Outlets", "Outlets", "outlets", {},
     "Power outlets on a new unit (a PDU, a UPS): offered when an item of this model is added.",
     MODEL_ALIASES_7, 3, 7, C::None, K::Number, true},
}};

// Types
namespace {
// The word type is not listed, although a row of this table is a type: the field is reached
// through name or title.
constexpr S TYPE_ALIASES_0[] = {"name", "title"};
constexpr S TYPE_ALIASES_1[] = {"notes", "note", "comments", "comment", "description"};
}  // namespace

// Two fields, name and notes, make up this table and those of manufacturers, CPUs and memory.
// Their arrays have the same C++ type, so passing one for another would compile without complaint.
extern const std::array<FieldSchema, 2> TYPE_FIELDS;
// These names are the Types source for items and models, where they stand beside the fixed
// EQUIPMENT_TYPES. The table can therefore add kinds of equipment without a change to that list.
constexpr std::array<FieldSchema, 2> TYPE_FIELDS = {{
    // 0
    {"Name", "Name", "name", {},
     "A kind of equipment: Server, Switch, UPS. Must be unique.",
     TYPE_ALIASES_0, 80, 30, C::None, K::Text, false},
    // 1
    {"Notes", "Notes", "notes", {},
     "Anything worth remembering.",
     TYPE_ALIASES_1, 1000, 40, C::None, K::Text, false},
}};

// CPUs
namespace {
// As with the types, a column called cpu or processor is a field of the items table; here the
// processor is the record, reached through name or title.
constexpr S CPU_ALIASES_0[] = {"name", "title"};
constexpr S CPU_ALIASES_1[] = {"notes", "note", "comments", "comment", "description"};
}  // namespace

extern const std::array<FieldSchema, 2> CPU_FIELDS;
// Feeds the Cpus source of the items' CPU field. An item may hold more than a name from this
// table, as in the hint's example "2 x Xeon Silver 4410Y", which is one reason that field suggests
// and does not restrict.
constexpr std::array<FieldSchema, 2> CPU_FIELDS = {{
    // 0
    {"Name", "Name", "name", {},
     "A processor, for example Xeon Silver 4410Y. Must be unique.",
     CPU_ALIASES_0, 80, 30, C::None, K::Text, false},
    // 1
    {"Notes", "Notes", "notes", {},
     "Anything worth remembering.",
     CPU_ALIASES_1, 1000, 40, C::None, K::Text, false},
}};

// Memory
namespace {
constexpr S MEMORY_ALIASES_0[] = {"name", "title"};
constexpr S MEMORY_ALIASES_1[] = {"notes", "note", "comments", "comment", "description"};
}  // namespace

extern const std::array<FieldSchema, 2> MEMORY_FIELDS;
// Feeds the Memory source of the items' memory field. A row is a text such as "128 GB DDR5", so
// size and kind are not separate values and cannot be added up without taking the text apart.
constexpr std::array<FieldSchema, 2> MEMORY_FIELDS = {{
    // 0
    {"Name", "Name", "name", {},
     "A memory size or kind, for example 128 GB DDR5. Must be unique.",
     MEMORY_ALIASES_0, 80, 30, C::None, K::Text, false},
    // 1
    {"Notes", "Notes", "notes", {},
     "Anything worth remembering.",
     MEMORY_ALIASES_1, 1000, 40, C::None, K::Text, false},
}};

// Port types
namespace {
constexpr S PORT_TYPE_ALIASES_0[] = {"name", "title"};
// Five words lead to the class, among them kind, which is what the ports table calls the same
// property.
constexpr S PORT_TYPE_ALIASES_1[] = {"class", "kind", "use", "purpose", "category"};
constexpr S PORT_TYPE_ALIASES_2[] = {"speed", "rate", "bandwidth"};
constexpr S PORT_TYPE_ALIASES_3[] = {"notes", "note", "comments", "comment", "description"};
}  // namespace

extern const std::array<FieldSchema, 4> PORT_TYPE_FIELDS;
// Class and speed are separate because a speed has a meaning for network ports alone; the speed
// stays empty for the others. The names here are the PortTypes source for the type field of a
// port.
constexpr std::array<FieldSchema, 4> PORT_TYPE_FIELDS = {{
    // 0
    {"Name", "Name", "name", {},
     "A kind of port: RJ45 1G, SFP+, C13 power in. Must be unique.",
     PORT_TYPE_ALIASES_0, 80, 30, C::None, K::Text, false},
    // 1
    {"Class", "Class", "class", PORT_KINDS,
     "What the port is for. Power ports are connected with power cables.",
     PORT_TYPE_ALIASES_1, 16, 10, C::None, K::Menu, false},
    // 2
    {"Speed", "Speed", "speed", SPEEDS,
     "The speed of a network port, for example 10G. Empty for other ports.",
     PORT_TYPE_ALIASES_2, 16, 7, C::None, K::Suggest, false},
    // 3
    {"Notes", "Notes", "notes", {},
     "Anything worth remembering.",
     PORT_TYPE_ALIASES_3, 1000, 40, C::None, K::Text, false},
}};

// Floors
namespace {
// A floor belongs to a site, so a sheet of floors needs a site column beside the name, just as a
// sheet of rooms does.
constexpr S FLOOR_ALIASES_0[] = {"site", "sitename"};
constexpr S FLOOR_ALIASES_1[] = {"name", "title"};
constexpr S FLOOR_ALIASES_2[] = {"notes", "note", "comments", "comment", "description"};
}  // namespace

extern const std::array<FieldSchema, 3> FLOOR_FIELDS;
// A floor name is unique only within its site, so "1" may occur once for each site. The name is
// text because values such as Ground and Mezzanine are as valid as numbers. Rooms refer to these
// rows through the Floors source.
constexpr std::array<FieldSchema, 3> FLOOR_FIELDS = {{
    // 0
    {"Site", "Site", "site", {},
     "The site the floor is in.",
     FLOOR_ALIASES_0, 64, 16, C::Sites, K::Menu, false},
    // 1
    {"Name", "Name", "name", {},
     "The floor: Ground, 1, 2, Basement, Mezzanine. Unique within its site.",
     FLOOR_ALIASES_1, 80, 30, C::None, K::Text, false},
    // 2
    {"Notes", "Notes", "notes", {},
     "Anything worth remembering.",
     FLOOR_ALIASES_2, 1000, 40, C::None, K::Text, false},
}};

// History
namespace {
}  // namespace

// The alias namespace above is empty because no row of this table has an alias list.
extern const std::array<FieldSchema, 7> HISTORY_FIELDS;
// All seven fields are Text with no choices, no source and no aliases, as the rows record changes
// and are not typed in. The number is the one field of this kind in the catalogue whose last flag
// is true; elsewhere that flag goes with the Number kind. The time shown is local, while the
// journal keeps UTC, so the same change can show another hour on another computer.
constexpr std::array<FieldSchema, 7> HISTORY_FIELDS = {{
    // 0
    {"Number", "No.", "number", {},
     "The number of the change in the journal: 1 is the first change ever recorded.",
     {}, 12, 7, C::None, K::Text, true},
    // 1
    {"When", "When", "when", {},
     "When the change was made, in this computer's time zone (the journal keeps UTC).",
     {}, 16, 16, C::None, K::Text, false},
    // 2
    {"Who", "Who", "who", {},
     "Who made it: the login name of the person running the program.",
     {}, 64, 12, C::None, K::Text, false},
    // 3
    {"Action", "Action", "action", {},
     "Added, Changed, Deleted, or Exported (an export changes nothing but is recorded).",
     {}, 16, 9, C::None, K::Text, false},
    // 4
    {"List", "List", "list", {},
     "The list the record is in.",
     {}, 32, 14, C::None, K::Text, false},
    // 5
    {"Record", "Record", "record", {},
     "The record: its asset tag, cable ID, name or the like.",
     {}, 200, 22, C::None, K::Text, false},
    // 6
    {"Details", "Details", "details", {},
     "What changed: the fields that differ (before and after), or the values added or deleted.",
     {}, 4000, 60, C::None, K::Text, false},
}};

// clang-format on

// Every named position holds the field its name stands for.
namespace {

// N is deduced from the array, so one template serves tables of each size. The bound is tested
// first and stops the expression before the index is used, so a position past the end gives a
// plain false: for ITEM_FIELDS, position 2 with "tag" is true and position 18 is false with each
// key.
template <std::size_t N>
constexpr bool key_at(const std::array<FieldSchema, N>& fields, std::size_t i,
                      std::string_view key) {
  return i < N && fields[i].key == key;
}

namespace f = fields;

// Swapping two rows of the table, or two numbers in the index header, breaks the build here
// instead of mixing up columns at run time. With rows 0 and 1 exchanged, this assertion and the
// next would both fail. Titles, hints, choices and aliases are not compared.
static_assert(key_at(ITEM_FIELDS, f::items::SERIAL, "serial"));
static_assert(key_at(ITEM_FIELDS, f::items::TYPE, "type"));
static_assert(key_at(ITEM_FIELDS, f::items::TAG, "tag"));
static_assert(key_at(ITEM_FIELDS, f::items::MANUFACTURER, "manufacturer"));
static_assert(key_at(ITEM_FIELDS, f::items::MODEL, "model"));
static_assert(key_at(ITEM_FIELDS, f::items::NOTES, "notes"));
static_assert(key_at(ITEM_FIELDS, f::items::HOSTNAME, "hostname"));
static_assert(key_at(ITEM_FIELDS, f::items::DATE, "date"));
static_assert(key_at(ITEM_FIELDS, f::items::PO, "po"));
static_assert(key_at(ITEM_FIELDS, f::items::STATUS, "status"));
static_assert(key_at(ITEM_FIELDS, f::items::SITE, "site"));
static_assert(key_at(ITEM_FIELDS, f::items::ROOM, "room"));
static_assert(key_at(ITEM_FIELDS, f::items::LOCATION, "location"));
static_assert(key_at(ITEM_FIELDS, f::items::POSITION, "position"));
static_assert(key_at(ITEM_FIELDS, f::items::HEIGHT, "height"));
static_assert(key_at(ITEM_FIELDS, f::items::CPU, "cpu"));
static_assert(key_at(ITEM_FIELDS, f::items::MEMORY, "memory"));
// Being the last position, this also catches a table that is one row short. A new field needs its
// own constant and its own assertion, as a row without them is not checked by anything here.
static_assert(key_at(ITEM_FIELDS, f::items::PROJECT, "project"));

// The key is id and not cableid, which is merely an alias; the key cable belongs to position 12.
static_assert(key_at(CONNECTION_FIELDS, f::connections::CABLE_ID, "id"));
static_assert(key_at(CONNECTION_FIELDS, f::connections::STATUS, "status"));
static_assert(key_at(CONNECTION_FIELDS, f::connections::TYPE, "type"));
static_assert(key_at(CONNECTION_FIELDS, f::connections::SPEED, "speed"));
// The arrays that pick a field by end are built from these eight constants, so checking the
// constants covers the arrays as well.
static_assert(key_at(CONNECTION_FIELDS, f::connections::A_DEVICE, "adevice"));
static_assert(key_at(CONNECTION_FIELDS, f::connections::A_PORT, "aport"));
static_assert(key_at(CONNECTION_FIELDS, f::connections::A_LOCATION, "alocation"));
static_assert(key_at(CONNECTION_FIELDS, f::connections::A_SERIAL, "aserial"));
static_assert(key_at(CONNECTION_FIELDS, f::connections::B_DEVICE, "bdevice"));
static_assert(key_at(CONNECTION_FIELDS, f::connections::B_PORT, "bport"));
static_assert(key_at(CONNECTION_FIELDS, f::connections::B_LOCATION, "blocation"));
static_assert(key_at(CONNECTION_FIELDS, f::connections::B_SERIAL, "bserial"));
static_assert(key_at(CONNECTION_FIELDS, f::connections::CABLE, "cable"));
static_assert(key_at(CONNECTION_FIELDS, f::connections::COLOR, "color"));
static_assert(key_at(CONNECTION_FIELDS, f::connections::LENGTH, "length"));
static_assert(key_at(CONNECTION_FIELDS, f::connections::VLAN, "vlan"));
static_assert(key_at(CONNECTION_FIELDS, f::connections::OPTIC, "optic"));
static_assert(key_at(CONNECTION_FIELDS, f::connections::NOTES, "notes"));

static_assert(key_at(SUPPLY_FIELDS, f::supplies::ITEM, "item"));
static_assert(key_at(SUPPLY_FIELDS, f::supplies::CATEGORY, "category"));
static_assert(key_at(SUPPLY_FIELDS, f::supplies::PART, "part"));
static_assert(key_at(SUPPLY_FIELDS, f::supplies::MANUFACTURER, "manufacturer"));
static_assert(key_at(SUPPLY_FIELDS, f::supplies::SPEC, "spec"));
static_assert(key_at(SUPPLY_FIELDS, f::supplies::CONNECTOR, "connector"));
static_assert(key_at(SUPPLY_FIELDS, f::supplies::COLOR, "color"));
static_assert(key_at(SUPPLY_FIELDS, f::supplies::LENGTH, "length"));
static_assert(key_at(SUPPLY_FIELDS, f::supplies::SPEED, "speed"));
// The keys of this field and the next are shorter than the names of their constants, so a key
// cannot be worked out by writing the constant in lower case.
static_assert(key_at(SUPPLY_FIELDS, f::supplies::QUANTITY, "qty"));
static_assert(key_at(SUPPLY_FIELDS, f::supplies::MINIMUM, "min"));
static_assert(key_at(SUPPLY_FIELDS, f::supplies::LOCATION, "location"));
static_assert(key_at(SUPPLY_FIELDS, f::supplies::NOTES, "notes"));
// Position 13 is the last of fourteen and comes after the notes.
static_assert(key_at(SUPPLY_FIELDS, f::supplies::CLASS, "class"));

// Device, kind and type are easy to confuse with fields of other tables; the assertions tie each
// constant to the table given as the first argument.
static_assert(key_at(PORT_FIELDS, f::ports::DEVICE, "device"));
static_assert(key_at(PORT_FIELDS, f::ports::PORT, "port"));
static_assert(key_at(PORT_FIELDS, f::ports::KIND, "kind"));
static_assert(key_at(PORT_FIELDS, f::ports::TYPE, "type"));
static_assert(key_at(PORT_FIELDS, f::ports::SPEED, "speed"));
static_assert(key_at(PORT_FIELDS, f::ports::NOTES, "notes"));

// The three keys match the constants in lower case, as they do in the rooms, locations and floors
// tables.
static_assert(key_at(SITE_FIELDS, f::sites::NAME, "name"));
static_assert(key_at(SITE_FIELDS, f::sites::ADDRESS, "address"));
static_assert(key_at(SITE_FIELDS, f::sites::NOTES, "notes"));

static_assert(key_at(ROOM_FIELDS, f::rooms::SITE, "site"));
static_assert(key_at(ROOM_FIELDS, f::rooms::NAME, "name"));
static_assert(key_at(ROOM_FIELDS, f::rooms::NOTES, "notes"));
// Fixes the floor after the notes; moving it up beside the site would fail here and at the rows it
// displaced.
static_assert(key_at(ROOM_FIELDS, f::rooms::FLOOR, "floor"));

static_assert(key_at(LOCATION_FIELDS, f::locations::SITE, "site"));
static_assert(key_at(LOCATION_FIELDS, f::locations::ROOM, "room"));
static_assert(key_at(LOCATION_FIELDS, f::locations::NAME, "name"));
static_assert(key_at(LOCATION_FIELDS, f::locations::UNITS, "units"));
static_assert(key_at(LOCATION_FIELDS, f::locations::NOTES, "notes"));
// The kind is last, although the meaning of the units at position 3 depends on it, so code reading
// a row in order meets the units first.
static_assert(key_at(LOCATION_FIELDS, f::locations::KIND, "kind"));

static_assert(key_at(MANUFACTURER_FIELDS, f::manufacturers::NAME, "name"));
static_assert(key_at(MANUFACTURER_FIELDS, f::manufacturers::NOTES, "notes"));

static_assert(key_at(MODEL_FIELDS, f::models::MANUFACTURER, "manufacturer"));
static_assert(key_at(MODEL_FIELDS, f::models::MODEL, "model"));
static_assert(key_at(MODEL_FIELDS, f::models::TYPE, "type"));
static_assert(key_at(MODEL_FIELDS, f::models::HEIGHT, "height"));
static_assert(key_at(MODEL_FIELDS, f::models::PORTS, "ports"));
// The key is one word without the underscore of the constant.
static_assert(key_at(MODEL_FIELDS, f::models::POWER_INPUTS, "powerinputs"));
static_assert(key_at(MODEL_FIELDS, f::models::NOTES, "notes"));
static_assert(key_at(MODEL_FIELDS, f::models::OUTLETS, "outlets"));

// Types, CPUs and memory share the same two keys, as do the manufacturers, so these checks fix the
// order of name and notes but would not notice one of the tables being used in place of another.
static_assert(key_at(TYPE_FIELDS, f::types::NAME, "name"));
static_assert(key_at(TYPE_FIELDS, f::types::NOTES, "notes"));
static_assert(key_at(CPU_FIELDS, f::cpus::NAME, "name"));
static_assert(key_at(CPU_FIELDS, f::cpus::NOTES, "notes"));
static_assert(key_at(MEMORY_FIELDS, f::memory::NAME, "name"));
static_assert(key_at(MEMORY_FIELDS, f::memory::NOTES, "notes"));

static_assert(key_at(PORT_TYPE_FIELDS, f::port_types::NAME, "name"));
// The key is class, although the words offered are those of PORT_KINDS and the ports table calls
// the field kind.
static_assert(key_at(PORT_TYPE_FIELDS, f::port_types::CLASS, "class"));
static_assert(key_at(PORT_TYPE_FIELDS, f::port_types::SPEED, "speed"));
static_assert(key_at(PORT_TYPE_FIELDS, f::port_types::NOTES, "notes"));

// The site comes first, as in rooms and locations, so the parent stands at position 0 in all three
// tables.
static_assert(key_at(FLOOR_FIELDS, f::floors::SITE, "site"));
static_assert(key_at(FLOOR_FIELDS, f::floors::NAME, "name"));
static_assert(key_at(FLOOR_FIELDS, f::floors::NOTES, "notes"));

// History is checked like the tables that can be edited, because its rows are read by position in
// the same way.
static_assert(key_at(HISTORY_FIELDS, f::history::NUMBER, "number"));
static_assert(key_at(HISTORY_FIELDS, f::history::WHEN, "when"));
static_assert(key_at(HISTORY_FIELDS, f::history::WHO, "who"));
static_assert(key_at(HISTORY_FIELDS, f::history::ACTION, "action"));
static_assert(key_at(HISTORY_FIELDS, f::history::LIST, "list"));
static_assert(key_at(HISTORY_FIELDS, f::history::RECORD, "record"));
static_assert(key_at(HISTORY_FIELDS, f::history::DETAILS, "details"));

}  // namespace

}  // namespace model::detail
