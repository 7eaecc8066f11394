"use strict";
fetch("/api/v1/me").then((r) => r.json()).then((me) => {
  document.getElementById("app").textContent = me.name ? "Signed in as " + me.name : me.error;
});
