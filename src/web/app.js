'use strict';
// ==== shell, data flow, gates, editing (owner: shell developer) ====

// ==== end shell ====

// ==== pages, tables, rack drawings, drawer (owner: pages developer) ====

// ==== end pages ====
