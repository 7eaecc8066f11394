'use strict';
// The page's state and its fixed lists. The script is joined from the files
// of src/web/page in the order CMake declares (cmake/embed.cmake); every part
// calls the others directly.

const POLL_MS = 5000;

const PAGES = [
  ['overview', 'Overview'],
  ['inventory', 'Inventory'],
  ['connections', 'Connections'],
  ['stock', 'Stock'],
  ['racks', 'Racks'],
  ['checks', 'Checks'],
  ['history', 'History'],
  ['lists', 'Lists'],
];

const LOOKS = [
  ['auto', 'Auto (follows the system)'],
  ['light', 'Vesprine light'],
  ['winter', 'Winter'],
  ['harbor', 'Harbor'],
  ['dusk', 'Dusk'],
  ['vesprine', 'Vesprine'],
  ['spring', 'Spring'],
  ['autumn', 'Autumn'],
  ['ember', 'Ember'],
  ['samhain', 'Samhain'],
];

const state = {
  me: null,
  schema: {},
  tables: {},
  last: null,
  checks: [],
  history: [],
  histMore: false,
  sort: {},
  query: {},
  filter: {},
  site: null,
  selected: null,
  listTab: 'sites',
  form: null,
  confirm: null,
  notice: null,
  sending: false,
  stale: false,
  updated: null,
  gated: false,
  // Called once the answer to a change that succeeded has been drawn.
  refocus: null,
};
