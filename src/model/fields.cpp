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

// An entry names what it sets; the rest keep FieldSchema's defaults (no
// choices or aliases, no choice source, aligned left).
using K = FieldKind;
using C = ChoiceSource;
using S = std::string_view;

// Offered by two tables, as field 1 of the items and field 2 of the models, so a type added here
// shows up in both. Both fields also name the source C::Types beside this list. The array's size
// is counted from its entries, so adding one needs no other number changed. The longest entry,
// "Access Point", has 12 characters and fits the width 14 of both fields.
constexpr S EQUIPMENT_TYPES[] = {
    "Server", "Switch", "Router", "Firewall", "Laptop", "Desktop", "Workstation", "Monitor",
    "Storage", "UPS", "PDU", "Access Point", "Patch Panel", "Printer", "Phone", "Tablet", "Other",
};
// The longest status, "Decommissioned", has 14 characters: more than the field's width of 10 but
// within its max_len of 16. A new status longer than 16 characters needs a larger max_len in
// ITEM_FIELDS as well.
constexpr S ITEM_STATUSES[] = {
    "Deployed", "Reserved", "Stock", "Decommissioned",
};
// Kept apart from ITEM_STATUSES because a connection goes through other states than an item.
// "Decommissioned" is the one word the two lists share, and a new spelling has to be made in both
// if they are to read alike.
constexpr S CONNECTION_STATUSES[] = {
    "Active", "Planned", "Spare", "Disabled", "Decommissioned",
};
// "Power" stands among the data links because power cables are recorded as connections too,
// between ports whose kind is a power one.
constexpr S CONNECTION_TYPES[] = {
    "Copper", "Fiber MM", "Fiber SM", "DAC", "AOC", "Console", "Stack", "Power", "Other",
};
// Shared by four tables: connections, supplies, ports and port types. A change here reaches all of
// them, and a new entry must fit the smallest max_len among those fields, the 12 of the ports. The
// order is by rising rate and is kept by hand. Sorting the texts would break it, since "100M"
// sorts before "10M".
constexpr S SPEEDS[] = {
    "10M", "100M", "1G", "2.5G", "5G", "10G", "25G", "40G", "50G", "100G", "200G", "400G",
};
// Grouped as copper categories, multimode fiber (OM), single-mode fiber (OS) and then the coaxial
// kinds. This list serves the Cable field of the connections. Supplies word the same grades
// differently, as "OM3 duplex" in SUPPLY_SPECS, so a new grade needs an entry in each list to be
// offered in both places.
constexpr S CABLE_GRADES[] = {
    "Cat5e", "Cat6", "Cat6a", "Cat7", "Cat8", "OM1", "OM2", "OM3", "OM4", "OM5", "OS1", "OS2",
    "Twinax", "Coax",
};
// One list for the connections and the supplies, so that a cable has the same color name in stock
// and in use, "Grey" and not "Gray" for instance. Both fields have max_len 20.
constexpr S COLORS[] = {
    "Blue", "Yellow", "Orange", "Aqua", "Lime", "Green", "Red", "Black", "White", "Grey",
    "Purple", "Pink", "Violet",
};
// Metric lengths come first and feet after them, each group rising. The unit is part of the value
// because the field is text: "3 m" and "3 ft" differ by nothing else. Connections and supplies
// share the list.
constexpr S LENGTHS[] = {
    "0.5 m", "1 m", "2 m", "3 m", "5 m", "7 m", "10 m", "15 m", "20 m", "30 m", "50 m", "100 m",
    "1 ft", "3 ft", "5 ft", "7 ft", "10 ft", "15 ft", "25 ft",
};
// The help of the Class field says that a blank class is taken from the category, so look at how
// these words are used there before rewording one. The longest, "Connector / adapter", has 19
// characters, one more than the width of its field and well within max_len 40.
constexpr S SUPPLY_CATEGORIES[] = {
    "Fiber patch cable", "Copper patch cable", "SFP / SFP+ module", "QSFP module",
    "DAC / AOC cable", "Bulk fiber", "Connector / adapter", "Power cable", "Rack hardware",
    "Spare part", "Labels and ties", "Tools", "Other",
};
// One field describes both cables and modules, so the list has two halves: nine cable
// specifications from "OM3 duplex" to "Cat6a shielded", then nine Ethernet optic and copper
// standards by rising speed.
constexpr S SUPPLY_SPECS[] = {
    "OM3 duplex", "OM4 duplex", "OM5 duplex", "OS2 duplex", "OS2 simplex", "Cat5e UTP",
    "Cat6 UTP", "Cat6a UTP", "Cat6a shielded", "1000BASE-T", "1000BASE-SX", "1000BASE-LX",
    "10GBASE-SR", "10GBASE-LR", "25GBASE-SR", "40GBASE-SR4", "100GBASE-SR4", "100GBASE-LR4",
};
// For a cable the entry names both ends, as "LC/SC" for one end of each kind, and for a module it
// names the form factor. "MPO/MTP" is different: the slash there joins two names of one connector
// style, not two ends.
constexpr S CONNECTORS[] = {
    "LC/LC", "LC/SC", "SC/SC", "LC/ST", "ST/ST", "MPO/MTP", "RJ45", "SFP", "SFP+", "SFP28",
    "QSFP+", "QSFP28", "Bare / pigtail",
};
// The choices of a Menu field with max_len 10. An empty class is a valid state with its own
// meaning, told in the field's help, so no entry is needed here for "not set".
constexpr S SUPPLY_CLASSES[] = {
    "Supply", "Part", "Cable",
};
// Used for the Kind of a port and for the Class of a port type, which keeps the two in the same
// words and lets them be compared as plain text. Both fields have width 10, which "Management"
// fills exactly.
constexpr S PORT_KINDS[] = {
    "Network", "Power in", "Power out", "Console", "Management", "Other",
};
// "Rack" has a role of its own in the help texts: it is the one kind with units, and the Position
// of an item needs it. Rewording that entry therefore concerns more than what the menu shows.
constexpr S LOCATION_KINDS[] = {
    "Rack", "Shelf", "Desk", "Bin", "Closet",
};

}  // namespace

// Inventory
namespace {
// Other names for a field, all in lower case and without spaces, so "Serial No" appears as
// "serialno". The number at the end of an array's name is the index of its field in the table
// below, here and in the other tables. An array attached to the wrong entry would compile, as the
// checks at the end of the file look at the keys alone.
constexpr S ITEM_ALIASES_0[] = {"serialnumber", "serial", "sn", "serialno", "serialnum"};
// The bare word "type" means the kind of equipment in this table. Other tables give the same word
// to other fields, so an alias has a meaning only together with its table.
constexpr S ITEM_ALIASES_1[] = {"componenttype", "type", "category", "devicetype", "assettype"};
constexpr S ITEM_ALIASES_2[] = {"assettag", "tag", "assetid", "assetnumber", "inventorynumber"};
constexpr S ITEM_ALIASES_3[] = {"manufacturer", "make", "vendor", "brand", "mfr"};
constexpr S ITEM_ALIASES_4[] = {"model", "modelnumber", "modelname"};
// "description" counts as a note here. Among the supplies it stands for the Item field instead.
constexpr S ITEM_ALIASES_5[] = {"notes", "note", "comments", "comment", "description"};
constexpr S ITEM_ALIASES_6[] = {"hostname", "host", "fqdn", "dnsname", "computername", "devicename"};
constexpr S ITEM_ALIASES_7[] = {"purchasedate", "date", "purchased", "dateofpurchase", "bought"};
constexpr S ITEM_ALIASES_8[] = {"po", "ponumber", "purchaseorder", "pono"};
constexpr S ITEM_ALIASES_9[] = {"status", "state", "deployment", "stockstatus", "inservice"};
constexpr S ITEM_ALIASES_10[] = {"site", "sitename"};
constexpr S ITEM_ALIASES_11[] = {"room", "roomname"};
// These are mostly rack words, although the field also takes shelves, desks, bins and closets. The
// field's own key, "location", is not repeated in the list, so the aliases alone are not the full
// set of names for a field.
constexpr S ITEM_ALIASES_12[] = {"rack", "rackname", "racknumber", "place"};
// "rackunit" in the singular means the position, while "rackunits" in the next list means the
// height. The two differ by one letter, so take care when adding a plural or a singular form to
// either list.
constexpr S ITEM_ALIASES_13[] = {"position", "rackposition", "ustart", "rackunit", "startunit", "uposition"};
// The same five words as in MODEL_ALIASES_3, so a height goes by the same names for an item and
// for its model.
constexpr S ITEM_ALIASES_14[] = {"height", "rackunits", "uheight", "units", "heightu"};
constexpr S ITEM_ALIASES_15[] = {"cpu", "processor", "processors"};
constexpr S ITEM_ALIASES_16[] = {"memory", "ram", "mem"};
constexpr S ITEM_ALIASES_17[] = {"project", "projectname", "projectcode", "job"};
}  // namespace

// A constexpr variable at namespace scope is const and would have internal linkage, which hides it
// from other source files. This earlier extern declaration gives the definition below external
// linkage. Each table in this file needs its own such line, with the same element count as its
// definition.
extern const std::array<FieldSchema, 18> ITEM_FIELDS;
// The entries are designated initialisers, which must follow the order in which FieldSchema
// declares its members: .choices before .help, .source before .kind. The outer pair of braces is
// for std::array and the inner one for the array inside it. Too many entries fail to compile, but
// too few would leave default ones at the end, which the key checks below catch. Project, at 17,
// is a Suggest field with neither choices nor a source; its help speaks of values already used.
// Position and Height are the right-aligned fields, as they are the numbers.
constexpr std::array<FieldSchema, 18> ITEM_FIELDS = {{
    // 0
    {.label = "Serial Number", .col = "Serial Number", .key = "serial",
     .help = "The manufacturer's serial number. An Asset Tag or a Serial Number is required.",
     .aliases = ITEM_ALIASES_0, .max_len = 64, .width = 24, .kind = K::Text},
    // 1
    {.label = "Component Type", .col = "Type", .key = "type", .choices = EQUIPMENT_TYPES,
     .help = "What kind of equipment it is. Pick from the list or type your own.",
     .aliases = ITEM_ALIASES_1, .max_len = 40, .width = 14, .source = C::Types, .kind = K::Suggest},
    // 2
    {.label = "Asset Tag", .col = "Asset Tag", .key = "tag",
     .help = "Your label on the equipment. Must be unique. Needs a tag or a serial number.",
     .aliases = ITEM_ALIASES_2, .max_len = 40, .width = 16, .kind = K::Text},
    // 3
    {.label = "Manufacturer", .col = "Manufacturer", .key = "manufacturer",
     .help = "Who made it. Manufacturers from Config and ones already used are offered.",
     .aliases = ITEM_ALIASES_3, .max_len = 64, .width = 18,
     .source = C::Manufacturers, .kind = K::Suggest},
    // 4
    {.label = "Model", .col = "Model", .key = "model",
     .help = "The model name or number. Models of the manufacturer, from Config, are offered.",
     .aliases = ITEM_ALIASES_4, .max_len = 80, .width = 24,
     .source = C::Models, .kind = K::Suggest},
    // 5
    {.label = "Notes", .col = "Notes", .key = "notes",
     .help = "Anything worth remembering.",
     .aliases = ITEM_ALIASES_5, .max_len = 1000, .width = 40, .kind = K::Text},
    // 6
    {.label = "Hostname", .col = "Hostname", .key = "hostname",
     .help = "Network name, as sw-core-01. No two items share one.",
     .aliases = ITEM_ALIASES_6, .max_len = 253, .width = 22, .kind = K::Text},
    // 7
    {.label = "Purchase Date", .col = "Purchase Date", .key = "date",
     .help = "Year first: 2025-03-09. Slashes and dots are accepted, and so is the word today.",
     .aliases = ITEM_ALIASES_7, .max_len = 16, .width = 15, .kind = K::Date},
    // 8
    {.label = "PO", .col = "PO", .key = "po",
     .help = "The purchase order number.",
     .aliases = ITEM_ALIASES_8, .max_len = 40, .width = 16, .kind = K::Text},
    // 9
    {.label = "Status", .col = "Status", .key = "status", .choices = ITEM_STATUSES,
     .help = "Deployed: in service. Reserved, Stock: on the shelf. Decommissioned: retired.",
     .aliases = ITEM_ALIASES_9, .max_len = 16, .width = 10, .kind = K::Menu},
    // 10
    {.label = "Site", .col = "Site", .key = "site",
     .help = "The site it is at. Sites are kept under Config (6).",
     .aliases = ITEM_ALIASES_10, .max_len = 64, .width = 12, .source = C::Sites, .kind = K::Menu},
    // 11
    {.label = "Room", .col = "Room", .key = "room",
     .help = "The room, from the rooms of the Site. Choose the Site first.",
     .aliases = ITEM_ALIASES_11, .max_len = 64, .width = 14, .source = C::Rooms, .kind = K::Menu},
    // 12
    {.label = "Location", .col = "Location", .key = "location",
     .help = "A rack, shelf, desk, bin or closet in the room. Shelves and bins hold many items.",
     .aliases = ITEM_ALIASES_12, .max_len = 64, .width = 10,
     .source = C::Locations, .kind = K::Menu},
    // 13
    {.label = "Position (U)", .col = "Pos", .key = "position",
     .help = "The lowest rack unit it fills, counted from the bottom: 12. Needs a Rack.",
     .aliases = ITEM_ALIASES_13, .max_len = 4, .width = 5, .kind = K::Number, .right = true},
    // 14
    {.label = "Height (U)", .col = "U", .key = "height",
     .help = "How many rack units tall it is: 1 for a 1U switch. Empty counts as 1.",
     .aliases = ITEM_ALIASES_14, .max_len = 4, .width = 3, .kind = K::Number, .right = true},
    // 15
    {.label = "CPU", .col = "CPU", .key = "cpu",
     .help = "The processor, for example 2 x Xeon Silver 4410Y. CPUs from Config are offered.",
     .aliases = ITEM_ALIASES_15, .max_len = 80, .width = 18, .source = C::Cpus, .kind = K::Suggest},
    // 16
    {.label = "Memory", .col = "Memory", .key = "memory",
     .help = "The memory, for example 128 GB DDR5. Memory from Config is offered.",
     .aliases = ITEM_ALIASES_16, .max_len = 60, .width = 14,
     .source = C::Memory, .kind = K::Suggest},
    // 17
    {.label = "Project", .col = "Project", .key = "project",
     .help = "The project the item belongs to, if any. Projects already used are offered.",
     .aliases = ITEM_ALIASES_17, .max_len = 80, .width = 18, .kind = K::Suggest},
}};

// Connections
namespace {
// "cable" is an alias of the Cable ID here, while the field at 12 has "cable" as its key and
// "Cable" as its label. Code that looks at both keys and aliases gets a different field for that
// word depending on which it tries first.
constexpr S CONNECTION_ALIASES_0[] = {"cableid", "cable", "id", "label", "cablelabel", "linkid", "cablenumber"};
constexpr S CONNECTION_ALIASES_1[] = {"status", "state"};
// The plain words "type" and "media" mean the kind of link. The words for the cable itself, such
// as "cabletype" and "fibertype", are in the list of field 12.
constexpr S CONNECTION_ALIASES_2[] = {"type", "connectiontype", "linktype", "medium", "media"};
constexpr S CONNECTION_ALIASES_3[] = {"speed", "linkspeed", "rate", "bandwidth"};
// "switch" and "switchname" name the A end, and the B list has no counterpart for them. A sheet
// with one switch column and one column for the other device thus has its switch at the A end.
constexpr S CONNECTION_ALIASES_4[] = {"adevice", "devicea", "fromdevice", "sourcedevice", "sidea", "aend", "adevicename", "switch", "switchname"};
constexpr S CONNECTION_ALIASES_5[] = {"aport", "porta", "fromport", "sourceport", "adeviceport"};
constexpr S CONNECTION_ALIASES_6[] = {"alocation", "locationa", "arack", "racka", "aracklocation", "fromlocation"};
// "serialaend" is "serial A end" run together, and its partner in the B list is "serialbend". In
// the same way "aend" and "bend" are the two names for the ends among the device aliases.
constexpr S CONNECTION_ALIASES_7[] = {"aserial", "serialaend", "aserialnumber", "serialnumbera", "sna"};
constexpr S CONNECTION_ALIASES_8[] = {"bdevice", "deviceb", "todevice", "destinationdevice", "sideb", "bend", "bdevicename"};
constexpr S CONNECTION_ALIASES_9[] = {"bport", "portb", "toport", "destinationport", "bdeviceport"};
constexpr S CONNECTION_ALIASES_10[] = {"blocation", "locationb", "brack", "rackb", "bracklocation", "tolocation"};
constexpr S CONNECTION_ALIASES_11[] = {"bserial", "serialbend", "bserialnumber", "serialnumberb", "snb"};
// "category" means the cable grade in this table, as in Cat6a. For items it is the component type,
// and for supplies it is a field of its own.
constexpr S CONNECTION_ALIASES_12[] = {"cabletype", "cablegrade", "cablemodel", "grade", "category", "fibertype"};
constexpr S CONNECTION_ALIASES_13[] = {"color", "colour", "cablecolor", "jacketcolor"};
constexpr S CONNECTION_ALIASES_14[] = {"length", "cablelength", "len"};
constexpr S CONNECTION_ALIASES_15[] = {"vlan", "vlanid", "network", "vlans"};
// The label "Optic / SFP" is listed in two forms, with the slash and without it. This is the one
// alias in the file that contains a punctuation mark.
constexpr S CONNECTION_ALIASES_16[] = {"optic", "optics", "optic/sfp", "opticsfp", "sfp", "transceiver", "module", "sfpmodel"};
constexpr S CONNECTION_ALIASES_17[] = {"notes", "note", "comments", "comment", "description"};
}  // namespace

extern const std::array<FieldSchema, 18> CONNECTION_FIELDS;
// The two ends are laid out alike: device, port, location and serial at 4 to 7 for A and at 8 to
// 11 for B. A field of the B end is therefore at the index of its A partner plus 4, as in A Port 5
// and B Port 9. Partners also agree in max_len, width, source and kind, so change them in pairs.
// The serials have the same max_len 64 as the Serial Number of an item, from which they can be
// filled in.
constexpr std::array<FieldSchema, 18> CONNECTION_FIELDS = {{
    // 0
    {.label = "Cable ID", .col = "Cable ID", .key = "id",
     .help = "The cable's label. Must be unique. Needed unless a device is given at either end.",
     .aliases = CONNECTION_ALIASES_0, .max_len = 40, .width = 16, .kind = K::Text},
    // 1
    {.label = "Status", .col = "Status", .key = "status", .choices = CONNECTION_STATUSES,
     .help = "Whether the connection is in use.",
     .aliases = CONNECTION_ALIASES_1, .max_len = 16, .width = 13, .kind = K::Menu},
    // 2
    {.label = "Type", .col = "Type", .key = "type", .choices = CONNECTION_TYPES,
     .help = "The kind of connection: copper, fiber, direct-attach, console, and so on.",
     .aliases = CONNECTION_ALIASES_2, .max_len = 24, .width = 10, .kind = K::Suggest},
    // 3
    {.label = "Speed", .col = "Speed", .key = "speed", .choices = SPEEDS,
     .help = "The link speed, for example 10G.",
     .aliases = CONNECTION_ALIASES_3, .max_len = 16, .width = 7, .kind = K::Suggest},
    // 4
    {.label = "A Device", .col = "A Device", .key = "adevice",
     .help = "The A-end device. Picking from the inventory fills in location and serial.",
     .aliases = CONNECTION_ALIASES_4, .max_len = 64, .width = 18,
     .source = C::Items, .kind = K::Suggest},
    // 5
    {.label = "A Port", .col = "A Port", .key = "aport",
     .help = "The A end's port, one of the device's ports (Ctrl-N lists them): Gi1/0/24.",
     .aliases = CONNECTION_ALIASES_5, .max_len = 40, .width = 12,
     .source = C::Ports, .kind = K::Suggest},
    // 6
    {.label = "A Rack/Location", .col = "A Location", .key = "alocation",
     .help = "Rack, unit or room at the A end.",
     .aliases = CONNECTION_ALIASES_6, .max_len = 100, .width = 18,
     .source = C::Places, .kind = K::Suggest},
    // 7
    {.label = "A Serial", .col = "A Serial", .key = "aserial",
     .help = "Serial number of the equipment (or module) at the A end.",
     .aliases = CONNECTION_ALIASES_7, .max_len = 64, .width = 16, .kind = K::Text},
    // 8
    {.label = "B Device", .col = "B Device", .key = "bdevice",
     .help = "The B-end device. Picking from the inventory fills in location and serial.",
     .aliases = CONNECTION_ALIASES_8, .max_len = 64, .width = 18,
     .source = C::Items, .kind = K::Suggest},
    // 9
    {.label = "B Port", .col = "B Port", .key = "bport",
     .help = "The B end's port, one of the device's ports (Ctrl-N lists them).",
     .aliases = CONNECTION_ALIASES_9, .max_len = 40, .width = 12,
     .source = C::Ports, .kind = K::Suggest},
    // 10
    {.label = "B Rack/Location", .col = "B Location", .key = "blocation",
     .help = "Rack, unit or room at the B end.",
     .aliases = CONNECTION_ALIASES_10, .max_len = 100, .width = 18,
     .source = C::Places, .kind = K::Suggest},
    // 11
    {.label = "B Serial", .col = "B Serial", .key = "bserial",
     .help = "Serial number of the equipment (or module) at the B end.",
     .aliases = CONNECTION_ALIASES_11, .max_len = 64, .width = 16, .kind = K::Text},
    // 12
    {.label = "Cable", .col = "Cable", .key = "cable", .choices = CABLE_GRADES,
     .help = "The cable grade: Cat6a, OM4, OS2, and so on.",
     .aliases = CONNECTION_ALIASES_12, .max_len = 40, .width = 9, .kind = K::Suggest},
    // 13
    {.label = "Color", .col = "Color", .key = "color", .choices = COLORS,
     .help = "The color of the cable or jacket.",
     .aliases = CONNECTION_ALIASES_13, .max_len = 20, .width = 8, .kind = K::Suggest},
    // 14
    {.label = "Length", .col = "Length", .key = "length", .choices = LENGTHS,
     .help = "How long the cable is, with its unit: 3 m, 10 ft.",
     .aliases = CONNECTION_ALIASES_14, .max_len = 20, .width = 7, .kind = K::Suggest},
    // 15
    {.label = "VLAN", .col = "VLAN", .key = "vlan",
     .help = "The VLAN or network the link carries, or 'trunk'.",
     .aliases = CONNECTION_ALIASES_15, .max_len = 40, .width = 8, .kind = K::Text},
    // 16
    {.label = "Optic / SFP", .col = "Optic", .key = "optic",
     .help = "The transceiver, for example SFP-10G-SR. Modules from your supplies are offered.",
     .aliases = CONNECTION_ALIASES_16, .max_len = 64, .width = 16,
     .source = C::Optics, .kind = K::Suggest},
    // 17
    {.label = "Notes", .col = "Notes", .key = "notes",
     .help = "Anything worth remembering.",
     .aliases = CONNECTION_ALIASES_17, .max_len = 1000, .width = 36, .kind = K::Text},
}};

// Supplies
namespace {
// "description" belongs to the item's name here, since a stock list often has its wording in such
// a column. That is why the Notes aliases of this table leave the word out.
constexpr S SUPPLY_ALIASES_0[] = {"item", "name", "description", "supply", "product", "itemname"};
// "type" is in this list and also in that of Type / Spec at 4. A search in field order meets
// Category first, so the order of the fields decides which one the word reaches.
constexpr S SUPPLY_ALIASES_1[] = {"category", "type", "kind", "group"};
// Supplies have no separate model field, so the model words lead to the part number.
constexpr S SUPPLY_ALIASES_2[] = {"partno", "partnumber", "part", "modelnumber", "model", "sku", "mpn", "modelno"};
constexpr S SUPPLY_ALIASES_3[] = {"manufacturer", "make", "vendor", "brand", "mfr", "supplier"};
// The more exact forms, such as "typespec" and "fibertype", are in this list alone and name the
// specification without a doubt. The bare "type" is shared with Category.
constexpr S SUPPLY_ALIASES_4[] = {"spec", "typespec", "specification", "fibertype", "standard", "type"};
constexpr S SUPPLY_ALIASES_5[] = {"connector", "connectors", "connectortype", "ends", "formfactor"};
constexpr S SUPPLY_ALIASES_6[] = {"color", "colour", "jacketcolor"};
constexpr S SUPPLY_ALIASES_7[] = {"length", "len", "size"};
constexpr S SUPPLY_ALIASES_8[] = {"speed", "rate", "rating", "bandwidth"};
// "stock" means the amount on hand. The similar word "storage" is an alias of the Location field,
// two lists further down.
constexpr S SUPPLY_ALIASES_9[] = {"quantity", "qty", "count", "onhand", "stock", "amount"};
constexpr S SUPPLY_ALIASES_10[] = {"minqty", "minimumqty", "minimum", "min", "reorderlevel", "reorderat", "reorderpoint", "minimumquantity"};
// A supply has one field for its whole place, so "room", "shelf" and "bin" all lead here. Items
// have separate Site, Room and Location fields instead.
constexpr S SUPPLY_ALIASES_11[] = {"location", "storage", "shelf", "bin", "room"};
constexpr S SUPPLY_ALIASES_12[] = {"notes", "note", "comments", "comment"};
// "type" and "kind" are absent because Category has them. The class is reached by words that say
// so outright.
constexpr S SUPPLY_ALIASES_13[] = {"class", "supplyclass", "linetype"};
}  // namespace

extern const std::array<FieldSchema, 14> SUPPLY_FIELDS;
// Quantity and Minimum Qty have max_len 9, so the largest number that fits is 999999999, which is
// still below the 2147483647 of a signed 32-bit integer. A larger max_len would lose that margin.
// Class stands at 13, behind Notes, and has to stay there: a row is read by position, so moving it
// next to Category would shift each field from that place on.
constexpr std::array<FieldSchema, 14> SUPPLY_FIELDS = {{
    // 0
    {.label = "Item", .col = "Item", .key = "item",
     .help = "What it is, in your own words, for example 'LC-LC duplex patch cable'. Required.",
     .aliases = SUPPLY_ALIASES_0, .max_len = 80, .width = 26, .kind = K::Text},
    // 1
    {.label = "Category", .col = "Category", .key = "category", .choices = SUPPLY_CATEGORIES,
     .help = "The kind of supply. Pick from the list or type your own.",
     .aliases = SUPPLY_ALIASES_1, .max_len = 40, .width = 18, .kind = K::Suggest},
    // 2
    {.label = "Part / Model No.", .col = "Part No.", .key = "part",
     .help = "The manufacturer's part or model number.",
     .aliases = SUPPLY_ALIASES_2, .max_len = 64, .width = 18, .kind = K::Text},
    // 3
    {.label = "Manufacturer", .col = "Manufacturer", .key = "manufacturer",
     .help = "Who made it. Manufacturers from Config and ones already used are offered.",
     .aliases = SUPPLY_ALIASES_3, .max_len = 64, .width = 16,
     .source = C::Manufacturers, .kind = K::Suggest},
    // 4
    {.label = "Type / Spec", .col = "Spec", .key = "spec", .choices = SUPPLY_SPECS,
     .help = "The specification: fiber grade, copper category, or optic standard.",
     .aliases = SUPPLY_ALIASES_4, .max_len = 80, .width = 16, .kind = K::Suggest},
    // 5
    {.label = "Connector", .col = "Connector", .key = "connector", .choices = CONNECTORS,
     .help = "The connectors, for example LC/LC, or the module form factor.",
     .aliases = SUPPLY_ALIASES_5, .max_len = 40, .width = 12, .kind = K::Suggest},
    // 6
    {.label = "Color", .col = "Color", .key = "color", .choices = COLORS,
     .help = "The color of the cable or jacket.",
     .aliases = SUPPLY_ALIASES_6, .max_len = 20, .width = 8, .kind = K::Suggest},
    // 7
    {.label = "Length", .col = "Length", .key = "length", .choices = LENGTHS,
     .help = "The length, with its unit: 3 m, 10 ft.",
     .aliases = SUPPLY_ALIASES_7, .max_len = 20, .width = 7, .kind = K::Suggest},
    // 8
    {.label = "Speed", .col = "Speed", .key = "speed", .choices = SPEEDS,
     .help = "The speed rating, for example 10G.",
     .aliases = SUPPLY_ALIASES_8, .max_len = 16, .width = 6, .kind = K::Suggest},
    // 9
    {.label = "Quantity", .col = "Qty", .key = "qty",
     .help = "How many on hand: a whole number. On the list, + and - add or remove one.",
     .aliases = SUPPLY_ALIASES_9, .max_len = 9, .width = 7, .kind = K::Number, .right = true},
    // 10
    {.label = "Minimum Qty", .col = "Min", .key = "min",
     .help = "Optional. The Checks page warns when the quantity is at or below this.",
     .aliases = SUPPLY_ALIASES_10, .max_len = 9, .width = 6, .kind = K::Number, .right = true},
    // 11
    {.label = "Location", .col = "Location", .key = "location",
     .help = "Where it is stored: a room, shelf or bin.",
     .aliases = SUPPLY_ALIASES_11, .max_len = 100, .width = 18,
     .source = C::Places, .kind = K::Suggest},
    // 12
    {.label = "Notes", .col = "Notes", .key = "notes",
     .help = "Anything worth remembering.",
     .aliases = SUPPLY_ALIASES_12, .max_len = 1000, .width = 30, .kind = K::Text},
    // 13
    {.label = "Class", .col = "Class", .key = "class", .choices = SUPPLY_CLASSES,
     .help = "Supply, Part or Cable: its type on Stock. Blank: from the category.",
     .aliases = SUPPLY_ALIASES_13, .max_len = 10, .width = 8, .kind = K::Menu},
}};

// Ports
namespace {
// A port belongs to an item and names it by its asset tag, so the tag words appear here as aliases
// of the device.
constexpr S PORT_ALIASES_0[] = {"device", "item", "assettag", "tag", "host"};
constexpr S PORT_ALIASES_1[] = {"port", "portname", "name", "interface"};
// Kind and Port Type are easily mixed up. "class" and "purpose" mean what the port is for, while
// "type" and "connector" in the next list mean how it is built.
constexpr S PORT_ALIASES_2[] = {"kind", "class", "porttype2", "purpose"};
constexpr S PORT_ALIASES_3[] = {"porttype", "type", "connector", "media"};
constexpr S PORT_ALIASES_4[] = {"speed", "rate", "bandwidth"};
constexpr S PORT_ALIASES_5[] = {"notes", "note", "comments", "comment", "description"};
}  // namespace

extern const std::array<FieldSchema, 6> PORT_FIELDS;
// Device has max_len 40, the same as the Asset Tag of an item, so a tag of any allowed length can
// be entered. Port also has 40, matching A Port and B Port of the connections, which refer to
// ports by this name. If one of these limits changes, change its partners too.
constexpr std::array<FieldSchema, 6> PORT_FIELDS = {{
    // 0
    {.label = "Device", .col = "Device", .key = "device",
     .help = "The item the port is on: its asset tag. It must be in the Inventory.",
     .aliases = PORT_ALIASES_0, .max_len = 40, .width = 14, .source = C::Items, .kind = K::Suggest},
    // 1
    {.label = "Port", .col = "Port", .key = "port",
     .help = "The port's name as printed on the device: Gi1/0/1, eth0, PSU1, Outlet 3. Unique on its device.",
     .aliases = PORT_ALIASES_1, .max_len = 40, .width = 14, .kind = K::Text},
    // 2
    {.label = "Kind", .col = "Kind", .key = "kind", .choices = PORT_KINDS,
     .help = "What the port is for: Network, Power in (an inlet), Power out (an outlet), Console, Management, Other.",
     .aliases = PORT_ALIASES_2, .max_len = 16, .width = 10, .kind = K::Menu},
    // 3
    {.label = "Port Type", .col = "Type", .key = "type",
     .help = "The connector or module: from the Port types list under Config, or your own.",
     .aliases = PORT_ALIASES_3, .max_len = 40, .width = 14,
     .source = C::PortTypes, .kind = K::Suggest},
    // 4
    {.label = "Speed", .col = "Speed", .key = "speed", .choices = SPEEDS,
     .help = "The port's speed, for example 1G or 10G. Empty for power ports.",
     .aliases = PORT_ALIASES_4, .max_len = 12, .width = 6, .kind = K::Suggest},
    // 5
    {.label = "Notes", .col = "Notes", .key = "notes",
     .help = "Anything worth remembering.",
     .aliases = PORT_ALIASES_5, .max_len = 1000, .width = 40, .kind = K::Text},
}};

// Sites
namespace {
// The pair "name" and "title" returns in the other tables that have a Name field. Each table has
// its own copy, so a word can be added for one of them without touching the rest.
constexpr S SITE_ALIASES_0[] = {"name", "title"};
constexpr S SITE_ALIASES_1[] = {"address", "street", "where"};
constexpr S SITE_ALIASES_2[] = {"notes", "note", "comments", "comment", "description"};
}  // namespace

extern const std::array<FieldSchema, 3> SITE_FIELDS;
// The Site fields of items, rooms, locations and floors take their choices from C::Sites. Name is
// at 0 here but at 1 for rooms and floors and at 2 for locations, so a position constant of one
// table must not be used with a row of another.
constexpr std::array<FieldSchema, 3> SITE_FIELDS = {{
    // 0
    {.label = "Name", .col = "Name", .key = "name",
     .help = "The site: a building or a campus. Must be unique.",
     .aliases = SITE_ALIASES_0, .max_len = 80, .width = 30, .kind = K::Text},
    // 1
    {.label = "Address", .col = "Address", .key = "address",
     .help = "Where it is, if you want it on record.",
     .aliases = SITE_ALIASES_1, .max_len = 200, .width = 40, .kind = K::Text},
    // 2
    {.label = "Notes", .col = "Notes", .key = "notes",
     .help = "Anything worth remembering.",
     .aliases = SITE_ALIASES_2, .max_len = 1000, .width = 40, .kind = K::Text},
}};

// Rooms
namespace {
// The same words as for the Site of items, locations and floors, so one heading is understood
// alike wherever a row refers to a site.
constexpr S ROOM_ALIASES_0[] = {"site", "sitename"};
constexpr S ROOM_ALIASES_1[] = {"name", "title"};
constexpr S ROOM_ALIASES_2[] = {"notes", "note", "comments", "comment", "description"};
// Both the American "story" and the British "storey" are listed, as "color" and "colour" are
// elsewhere.
constexpr S ROOM_ALIASES_3[] = {"floor", "level", "storey", "story"};
}  // namespace

extern const std::array<FieldSchema, 4> ROOM_FIELDS;
// Site, Name and Notes have the same positions 0 to 2 as in FLOOR_FIELDS. Floor follows at 3,
// behind Notes, and putting it next to Site would make the existing rows show names as floors. It
// depends on the Site, because the floors offered are those of the chosen one.
constexpr std::array<FieldSchema, 4> ROOM_FIELDS = {{
    // 0
    {.label = "Site", .col = "Site", .key = "site",
     .help = "The site the room is in. Add the site first if it is not listed.",
     .aliases = ROOM_ALIASES_0, .max_len = 64, .width = 16, .source = C::Sites, .kind = K::Menu},
    // 1
    {.label = "Name", .col = "Name", .key = "name",
     .help = "The room: Server room, IDF 2, Store room. Unique within its site.",
     .aliases = ROOM_ALIASES_1, .max_len = 80, .width = 30, .kind = K::Text},
    // 2
    {.label = "Notes", .col = "Notes", .key = "notes",
     .help = "Anything worth remembering.",
     .aliases = ROOM_ALIASES_2, .max_len = 1000, .width = 40, .kind = K::Text},
    // 3
    {.label = "Floor", .col = "Floor", .key = "floor",
     .help = "The floor it is on, from the site's floors; may be left empty.",
     .aliases = ROOM_ALIASES_3, .max_len = 64, .width = 10, .source = C::Floors, .kind = K::Menu},
}};

// Locations
namespace {
constexpr S LOCATION_ALIASES_0[] = {"site", "sitename"};
constexpr S LOCATION_ALIASES_1[] = {"room", "roomname"};
constexpr S LOCATION_ALIASES_2[] = {"name", "title"};
// "height" and "rackunits" mean the capacity of a rack here. For items and models the same words
// mean how tall one piece of equipment is.
constexpr S LOCATION_ALIASES_3[] = {"units", "rackunits", "height", "size", "u"};
constexpr S LOCATION_ALIASES_4[] = {"notes", "note", "comments", "comment", "description"};
// "type" means the kind of location here, with the choices of LOCATION_KINDS, and has nothing to
// do with the equipment types.
constexpr S LOCATION_ALIASES_5[] = {"kind", "locationkind", "locationtype", "type"};
}  // namespace

extern const std::array<FieldSchema, 6> LOCATION_FIELDS;
// A location is found through its site and room, as its name is unique only within the room: two
// rooms may each have a rack A1. Units has max_len 4 like the Position and Height of an item, so
// these numbers share the upper bound 9999. Kind comes last, at 5, and decides whether Units has a
// meaning at all.
constexpr std::array<FieldSchema, 6> LOCATION_FIELDS = {{
    // 0
    {.label = "Site", .col = "Site", .key = "site",
     .help = "The site the location is in.",
     .aliases = LOCATION_ALIASES_0, .max_len = 64, .width = 16,
     .source = C::Sites, .kind = K::Menu},
    // 1
    {.label = "Room", .col = "Room", .key = "room",
     .help = "The room the location is in. Choose the Site first.",
     .aliases = LOCATION_ALIASES_1, .max_len = 64, .width = 16,
     .source = C::Rooms, .kind = K::Menu},
    // 2
    {.label = "Name", .col = "Name", .key = "name",
     .help = "Its name: A1, Shelf 3, Desk 12, Bin A-12, Closet. Unique within its room.",
     .aliases = LOCATION_ALIASES_2, .max_len = 80, .width = 30, .kind = K::Text},
    // 3
    {.label = "Units", .col = "Units", .key = "units",
     .help = "Racks only: how many rack units it has, 42. Equipment is checked against it.",
     .aliases = LOCATION_ALIASES_3, .max_len = 4, .width = 6, .kind = K::Number, .right = true},
    // 4
    {.label = "Notes", .col = "Notes", .key = "notes",
     .help = "Anything worth remembering.",
     .aliases = LOCATION_ALIASES_4, .max_len = 1000, .width = 40, .kind = K::Text},
    // 5
    {.label = "Kind", .col = "Kind", .key = "kind", .choices = LOCATION_KINDS,
     .help = "Rack, Shelf, Desk, Bin or Closet. Only a rack has units; any number of items share the others.",
     .aliases = LOCATION_ALIASES_5, .max_len = 10, .width = 8, .kind = K::Menu},
}};

// Manufacturers
namespace {
// "manufacturer" is not an alias here, since the name is the whole record. In the models table,
// where it is one field among several, the word has its own list.
constexpr S MANUFACTURER_ALIASES_0[] = {"name", "title"};
constexpr S MANUFACTURER_ALIASES_1[] = {"notes", "note", "comments", "comment", "description"};
}  // namespace

extern const std::array<FieldSchema, 2> MANUFACTURER_FIELDS;
// Types, CPUs and memory have this same shape: a Name with max_len 80 at 0 and Notes with max_len
// 1000 at 1. They remain separate tables with separate help texts, so a limit changed here does
// not change in the other three.
constexpr std::array<FieldSchema, 2> MANUFACTURER_FIELDS = {{
    // 0
    {.label = "Name", .col = "Name", .key = "name",
     .help = "The manufacturer. Must be unique.",
     .aliases = MANUFACTURER_ALIASES_0, .max_len = 80, .width = 30, .kind = K::Text},
    // 1
    {.label = "Notes", .col = "Notes", .key = "notes",
     .help = "Anything worth remembering.",
     .aliases = MANUFACTURER_ALIASES_1, .max_len = 1000, .width = 40, .kind = K::Text},
}};

// Models
namespace {
// The same five words as ITEM_ALIASES_3, so a maker's column is named alike for items and models.
constexpr S MODEL_ALIASES_0[] = {"manufacturer", "make", "vendor", "brand", "mfr"};
// "name" means the model itself, as this table has no separate Name field.
constexpr S MODEL_ALIASES_1[] = {"model", "modelnumber", "modelname", "name"};
constexpr S MODEL_ALIASES_2[] = {"type", "devicetype", "category"};
constexpr S MODEL_ALIASES_3[] = {"height", "rackunits", "uheight", "units", "heightu"};
constexpr S MODEL_ALIASES_4[] = {"ports", "portcount", "networkports", "portqty"};
// "power" alone means the inputs. Outlets are reached by "poweroutlets" and the other words of the
// last list, so keep any new alias clear about the direction.
constexpr S MODEL_ALIASES_5[] = {"powerinputs", "power", "powerin", "psu", "psus", "powersupplies"};
constexpr S MODEL_ALIASES_6[] = {"notes", "note", "comments", "comment", "description"};
constexpr S MODEL_ALIASES_7[] = {"outlets", "outletcount", "poweroutlets", "receptacles"};
}  // namespace

extern const std::array<FieldSchema, 8> MODEL_FIELDS;
// A model acts as a template: its type and height fill in those of a new item, and its three
// counts are offered as ports to create. Manufacturer and Model have the same max_len, 64 and 80,
// as their partners in ITEM_FIELDS, so a value can pass from here to an item unshortened. Ports
// can have four digits, Power Inputs and Outlets three, so at most 999 of each. Outlets is at 7,
// away from the other counts at 4 and 5, and its place is as fixed as theirs.
constexpr std::array<FieldSchema, 8> MODEL_FIELDS = {{
    // 0
    {.label = "Manufacturer", .col = "Manufacturer", .key = "manufacturer",
     .help = "Who makes it. Manufacturers from the list above are offered.",
     .aliases = MODEL_ALIASES_0, .max_len = 64, .width = 18,
     .source = C::Manufacturers, .kind = K::Suggest},
    // 1
    {.label = "Model", .col = "Model", .key = "model",
     .help = "The model name or number. Unique for its manufacturer.",
     .aliases = MODEL_ALIASES_1, .max_len = 80, .width = 28, .kind = K::Text},
    // 2
    {.label = "Type", .col = "Type", .key = "type", .choices = EQUIPMENT_TYPES,
     .help = "What kind of equipment it is. Fills in the type of items of this model.",
     .aliases = MODEL_ALIASES_2, .max_len = 40, .width = 14,
     .source = C::Types, .kind = K::Suggest},
    // 3
    {.label = "Height (U)", .col = "U", .key = "height",
     .help = "How many rack units tall it is. Fills in the height of items of this model.",
     .aliases = MODEL_ALIASES_3, .max_len = 4, .width = 3, .kind = K::Number, .right = true},
    // 4
    {.label = "Ports", .col = "Ports", .key = "ports",
     .help = "Network ports on a new unit: offered when an item of this model is added.",
     .aliases = MODEL_ALIASES_4, .max_len = 4, .width = 5, .kind = K::Number, .right = true},
    // 5
    {.label = "Power Inputs", .col = "Power", .key = "powerinputs",
     .help = "Power inputs on a new unit: offered when an item of this model is added.",
     .aliases = MODEL_ALIASES_5, .max_len = 3, .width = 6, .kind = K::Number, .right = true},
    // 6
    {.label = "Notes", .col = "Notes", .key = "notes",
     .help = "Anything worth remembering.",
     .aliases = MODEL_ALIASES_6, .max_len = 1000, .width = 40, .kind = K::Text},
    // 7
    {.label = "Outlets", .col = "Outlets", .key = "outlets",
     .help = "Power outlets on a new unit (a PDU, a UPS): offered when an item of this model is added.",
     .aliases = MODEL_ALIASES_7, .max_len = 3, .width = 7, .kind = K::Number, .right = true},
}};

// Types
namespace {
// "type" is left out of these aliases although the table lists types. The word is an alias in
// tables where a type is one field of a larger record.
constexpr S TYPE_ALIASES_0[] = {"name", "title"};
constexpr S TYPE_ALIASES_1[] = {"notes", "note", "comments", "comment", "description"};
}  // namespace

extern const std::array<FieldSchema, 2> TYPE_FIELDS;
// Items and models name C::Types as a source beside the fixed list EQUIPMENT_TYPES, so a kind of
// equipment can come from either place.
constexpr std::array<FieldSchema, 2> TYPE_FIELDS = {{
    // 0
    {.label = "Name", .col = "Name", .key = "name",
     .help = "A kind of equipment: Server, Switch, UPS. Must be unique.",
     .aliases = TYPE_ALIASES_0, .max_len = 80, .width = 30, .kind = K::Text},
    // 1
    {.label = "Notes", .col = "Notes", .key = "notes",
     .help = "Anything worth remembering.",
     .aliases = TYPE_ALIASES_1, .max_len = 1000, .width = 40, .kind = K::Text},
}};

// CPUs
namespace {
constexpr S CPU_ALIASES_0[] = {"name", "title"};
constexpr S CPU_ALIASES_1[] = {"notes", "note", "comments", "comment", "description"};
}  // namespace

extern const std::array<FieldSchema, 2> CPU_FIELDS;
// The CPU field of the items has the same max_len 80 as Name, so the longest name that can be
// entered here also fits there.
constexpr std::array<FieldSchema, 2> CPU_FIELDS = {{
    // 0
    {.label = "Name", .col = "Name", .key = "name",
     .help = "A processor, for example Xeon Silver 4410Y. Must be unique.",
     .aliases = CPU_ALIASES_0, .max_len = 80, .width = 30, .kind = K::Text},
    // 1
    {.label = "Notes", .col = "Notes", .key = "notes",
     .help = "Anything worth remembering.",
     .aliases = CPU_ALIASES_1, .max_len = 1000, .width = 40, .kind = K::Text},
}};

// Memory
namespace {
constexpr S MEMORY_ALIASES_0[] = {"name", "title"};
constexpr S MEMORY_ALIASES_1[] = {"notes", "note", "comments", "comment", "description"};
}  // namespace

extern const std::array<FieldSchema, 2> MEMORY_FIELDS;
// A row holds one free text, such as "128 GB DDR5", and not a number with a unit. Two spellings of
// the same size are therefore two different names.
constexpr std::array<FieldSchema, 2> MEMORY_FIELDS = {{
    // 0
    {.label = "Name", .col = "Name", .key = "name",
     .help = "A memory size or kind, for example 128 GB DDR5. Must be unique.",
     .aliases = MEMORY_ALIASES_0, .max_len = 80, .width = 30, .kind = K::Text},
    // 1
    {.label = "Notes", .col = "Notes", .key = "notes",
     .help = "Anything worth remembering.",
     .aliases = MEMORY_ALIASES_1, .max_len = 1000, .width = 40, .kind = K::Text},
}};

// Port types
namespace {
constexpr S PORT_TYPE_ALIASES_0[] = {"name", "title"};
// The reverse of the ports table: there the field is Kind with "class" as an alias, here it is
// Class with "kind" as an alias. Both use PORT_KINDS, so either word leads to the same set of
// choices.
constexpr S PORT_TYPE_ALIASES_1[] = {"class", "kind", "use", "purpose", "category"};
constexpr S PORT_TYPE_ALIASES_2[] = {"speed", "rate", "bandwidth"};
constexpr S PORT_TYPE_ALIASES_3[] = {"notes", "note", "comments", "comment", "description"};
}  // namespace

extern const std::array<FieldSchema, 4> PORT_TYPE_FIELDS;
// The ports take the choices of their Port Type from C::PortTypes. Class and Speed here correspond
// to Kind and Speed there and use the same two choice lists, which keeps a port and its type in
// the same wording. Speed has a meaning for network ports and stays empty for the others.
constexpr std::array<FieldSchema, 4> PORT_TYPE_FIELDS = {{
    // 0
    {.label = "Name", .col = "Name", .key = "name",
     .help = "A kind of port: RJ45 1G, SFP+, C13 power in. Must be unique.",
     .aliases = PORT_TYPE_ALIASES_0, .max_len = 80, .width = 30, .kind = K::Text},
    // 1
    {.label = "Class", .col = "Class", .key = "class", .choices = PORT_KINDS,
     .help = "What the port is for. Power ports are connected with power cables.",
     .aliases = PORT_TYPE_ALIASES_1, .max_len = 16, .width = 10, .kind = K::Menu},
    // 2
    {.label = "Speed", .col = "Speed", .key = "speed", .choices = SPEEDS,
     .help = "The speed of a network port, for example 10G. Empty for other ports.",
     .aliases = PORT_TYPE_ALIASES_2, .max_len = 16, .width = 7, .kind = K::Suggest},
    // 3
    {.label = "Notes", .col = "Notes", .key = "notes",
     .help = "Anything worth remembering.",
     .aliases = PORT_TYPE_ALIASES_3, .max_len = 1000, .width = 40, .kind = K::Text},
}};

// Floors
namespace {
constexpr S FLOOR_ALIASES_0[] = {"site", "sitename"};
constexpr S FLOOR_ALIASES_1[] = {"name", "title"};
constexpr S FLOOR_ALIASES_2[] = {"notes", "note", "comments", "comment", "description"};
}  // namespace

extern const std::array<FieldSchema, 3> FLOOR_FIELDS;
// A floor is known by its site and name together, so "Ground" may occur once in each site. The
// room's Floor field is the one that draws on C::Floors. Name is text although many floors are
// numbers, because "Basement" must be possible too.
constexpr std::array<FieldSchema, 3> FLOOR_FIELDS = {{
    // 0
    {.label = "Site", .col = "Site", .key = "site",
     .help = "The site the floor is in.",
     .aliases = FLOOR_ALIASES_0, .max_len = 64, .width = 16, .source = C::Sites, .kind = K::Menu},
    // 1
    {.label = "Name", .col = "Name", .key = "name",
     .help = "The floor: Ground, 1, 2, Basement, Mezzanine. Unique within its site.",
     .aliases = FLOOR_ALIASES_1, .max_len = 80, .width = 30, .kind = K::Text},
    // 2
    {.label = "Notes", .col = "Notes", .key = "notes",
     .help = "Anything worth remembering.",
     .aliases = FLOOR_ALIASES_2, .max_len = 1000, .width = 40, .kind = K::Text},
}};

// History
namespace {
}  // namespace

extern const std::array<FieldSchema, 7> HISTORY_FIELDS;
// These columns describe changes already made, so they have no aliases, choices or source, and
// each is of kind Text. Number is text as well and sets .right by itself to line up like a number;
// elsewhere .right goes with kind Number. Details has max_len 4000, four times that of a Notes
// field, as one change can list several fields with their values before and after.
constexpr std::array<FieldSchema, 7> HISTORY_FIELDS = {{
    // 0
    {.label = "Number", .col = "No.", .key = "number",
     .help = "The number of the change in the journal: 1 is the first change ever recorded.",
     .max_len = 12, .width = 7, .kind = K::Text, .right = true},
    // 1
    {.label = "When", .col = "When", .key = "when",
     .help = "When the change was made, in this computer's time zone (the journal keeps UTC).",
     .max_len = 16, .width = 16, .kind = K::Text},
    // 2
    {.label = "Who", .col = "Who", .key = "who",
     .help = "Who made it: the login name of the person running the program.",
     .max_len = 64, .width = 12, .kind = K::Text},
    // 3
    {.label = "Action", .col = "Action", .key = "action",
     .help = "Added, Changed, Deleted, or Exported (an export changes nothing but is recorded).",
     .max_len = 16, .width = 9, .kind = K::Text},
    // 4
    {.label = "List", .col = "List", .key = "list",
     .help = "The list the record is in.",
     .max_len = 32, .width = 14, .kind = K::Text},
    // 5
    {.label = "Record", .col = "Record", .key = "record",
     .help = "The record: its asset tag, cable ID, name or the like.",
     .max_len = 200, .width = 22, .kind = K::Text},
    // 6
    {.label = "Details", .col = "Details", .key = "details",
     .help = "What changed: the fields that differ (before and after), or the values added or deleted.",
     .max_len = 4000, .width = 60, .kind = K::Text},
}};

// clang-format on

// Every named position holds the field its name stands for.
namespace {

// Evaluated by the compiler in the static_asserts below. N is deduced from the table, so one
// template serves tables of any length.
template <std::size_t N>
constexpr bool key_at(const std::array<FieldSchema, N>& fields, std::size_t i,
                      std::string_view key) {
  // The range test must come first: && stops there, so a position at or past the end gives false
  // instead of reading outside the array. The keys are compared by content and case. For example,
  // position 2 of ITEM_FIELDS with "tag" gives true; if Component Type and Asset Tag changed
  // places, fields[2].key would be "type" and the build would stop.
  return i < N && fields[i].key == key;
}

namespace f = fields;

// From here each position of each table is checked once, so a table entry and its named constant
// cannot drift apart unnoticed. Moving an entry and its constant together still passes, though
// rows already stored would then be read wrongly. The rule against reordering is therefore up to
// the maintainer. Labels, limits and aliases are not compared either.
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
// The last position also guards the length: with one entry missing from the table, the element at
// 17 would be a default one without this key. A new field needs a larger count in both
// declarations, a constant and a line here.
static_assert(key_at(ITEM_FIELDS, f::items::PROJECT, "project"));

// The key is just "id". The key "cable" belongs to the cable grade at 12, so the names CABLE_ID
// and CABLE must not be taken for each other.
static_assert(key_at(CONNECTION_FIELDS, f::connections::CABLE_ID, "id"));
static_assert(key_at(CONNECTION_FIELDS, f::connections::STATUS, "status"));
static_assert(key_at(CONNECTION_FIELDS, f::connections::TYPE, "type"));
static_assert(key_at(CONNECTION_FIELDS, f::connections::SPEED, "speed"));
// These four lines and the four for the B end keep the two ends in the same inner order. Code that
// goes from one end to the other by adding 4 would rely on exactly that.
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
// Constant and key differ here: QUANTITY goes with "qty" and MINIMUM with "min" below. Use the
// short forms wherever a field is looked up by its key.
static_assert(key_at(SUPPLY_FIELDS, f::supplies::QUANTITY, "qty"));
static_assert(key_at(SUPPLY_FIELDS, f::supplies::MINIMUM, "min"));
static_assert(key_at(SUPPLY_FIELDS, f::supplies::LOCATION, "location"));
static_assert(key_at(SUPPLY_FIELDS, f::supplies::NOTES, "notes"));
// Pins Class behind Notes, at the end of the row, although it belongs with Category in meaning.
static_assert(key_at(SUPPLY_FIELDS, f::supplies::CLASS, "class"));

static_assert(key_at(PORT_FIELDS, f::ports::DEVICE, "device"));
static_assert(key_at(PORT_FIELDS, f::ports::PORT, "port"));
// Kind and Type are neighbours and both hold short texts, so a swap would be hard to see in the
// data. These two lines turn it into a build error.
static_assert(key_at(PORT_FIELDS, f::ports::KIND, "kind"));
static_assert(key_at(PORT_FIELDS, f::ports::TYPE, "type"));
static_assert(key_at(PORT_FIELDS, f::ports::SPEED, "speed"));
static_assert(key_at(PORT_FIELDS, f::ports::NOTES, "notes"));

static_assert(key_at(SITE_FIELDS, f::sites::NAME, "name"));
static_assert(key_at(SITE_FIELDS, f::sites::ADDRESS, "address"));
static_assert(key_at(SITE_FIELDS, f::sites::NOTES, "notes"));

// Rooms, floors and locations all begin with the site, but the field after it is the name in the
// first two and the room in the third. The checks use a separate set of constants for each table
// for that reason.
static_assert(key_at(ROOM_FIELDS, f::rooms::SITE, "site"));
static_assert(key_at(ROOM_FIELDS, f::rooms::NAME, "name"));
static_assert(key_at(ROOM_FIELDS, f::rooms::NOTES, "notes"));
static_assert(key_at(ROOM_FIELDS, f::rooms::FLOOR, "floor"));

static_assert(key_at(LOCATION_FIELDS, f::locations::SITE, "site"));
static_assert(key_at(LOCATION_FIELDS, f::locations::ROOM, "room"));
static_assert(key_at(LOCATION_FIELDS, f::locations::NAME, "name"));
static_assert(key_at(LOCATION_FIELDS, f::locations::UNITS, "units"));
static_assert(key_at(LOCATION_FIELDS, f::locations::NOTES, "notes"));
// The kind is last in the row while it governs the units at 3, so code that judges the units has
// to read the later field as well.
static_assert(key_at(LOCATION_FIELDS, f::locations::KIND, "kind"));

static_assert(key_at(MANUFACTURER_FIELDS, f::manufacturers::NAME, "name"));
static_assert(key_at(MANUFACTURER_FIELDS, f::manufacturers::NOTES, "notes"));

static_assert(key_at(MODEL_FIELDS, f::models::MANUFACTURER, "manufacturer"));
static_assert(key_at(MODEL_FIELDS, f::models::MODEL, "model"));
static_assert(key_at(MODEL_FIELDS, f::models::TYPE, "type"));
static_assert(key_at(MODEL_FIELDS, f::models::HEIGHT, "height"));
// Ports, power inputs and outlets are all plain counts, and a mix-up between them would give
// values that look right. Checking the key of each catches it during the build.
static_assert(key_at(MODEL_FIELDS, f::models::PORTS, "ports"));
static_assert(key_at(MODEL_FIELDS, f::models::POWER_INPUTS, "powerinputs"));
static_assert(key_at(MODEL_FIELDS, f::models::NOTES, "notes"));
static_assert(key_at(MODEL_FIELDS, f::models::OUTLETS, "outlets"));

// The three tables checked here have equal keys at equal positions, so these lines cannot tell one
// table from another. Naming the wrong table in one of them would still compile.
static_assert(key_at(TYPE_FIELDS, f::types::NAME, "name"));
static_assert(key_at(TYPE_FIELDS, f::types::NOTES, "notes"));
static_assert(key_at(CPU_FIELDS, f::cpus::NAME, "name"));
static_assert(key_at(CPU_FIELDS, f::cpus::NOTES, "notes"));
static_assert(key_at(MEMORY_FIELDS, f::memory::NAME, "name"));
static_assert(key_at(MEMORY_FIELDS, f::memory::NOTES, "notes"));

static_assert(key_at(PORT_TYPE_FIELDS, f::port_types::NAME, "name"));
static_assert(key_at(PORT_TYPE_FIELDS, f::port_types::CLASS, "class"));
static_assert(key_at(PORT_TYPE_FIELDS, f::port_types::SPEED, "speed"));
static_assert(key_at(PORT_TYPE_FIELDS, f::port_types::NOTES, "notes"));

static_assert(key_at(FLOOR_FIELDS, f::floors::SITE, "site"));
static_assert(key_at(FLOOR_FIELDS, f::floors::NAME, "name"));
static_assert(key_at(FLOOR_FIELDS, f::floors::NOTES, "notes"));

// History rows depend on position like the others, so their columns are checked the same way even
// though they have no aliases to be found by.
static_assert(key_at(HISTORY_FIELDS, f::history::NUMBER, "number"));
static_assert(key_at(HISTORY_FIELDS, f::history::WHEN, "when"));
static_assert(key_at(HISTORY_FIELDS, f::history::WHO, "who"));
static_assert(key_at(HISTORY_FIELDS, f::history::ACTION, "action"));
static_assert(key_at(HISTORY_FIELDS, f::history::LIST, "list"));
static_assert(key_at(HISTORY_FIELDS, f::history::RECORD, "record"));
static_assert(key_at(HISTORY_FIELDS, f::history::DETAILS, "details"));

}  // namespace

}  // namespace model::detail
