// The looks: chosen in the who box, kept in local storage.

// ---- looks

function currentLook() {
  let v = null;
  try {
    v = localStorage.getItem('cv-look');
  } catch (e) {
    v = null;
  }
  // A stored value that names no look is left alone and not used.
  return LOOKS.some(l => l[0] === v) ? v : 'auto';
}

// The look chosen in this page even when storage refuses it.
let lookHere = null;

const darkQuery = window.matchMedia ? window.matchMedia('(prefers-color-scheme: dark)') : null;

function applyLook() {
  const key = lookHere || currentLook();
  const look = key === 'auto' ? (darkQuery && darkQuery.matches ? 'auto-dark' : 'light') : key;
  document.documentElement.setAttribute('data-look', look);
}

function setLook(key) {
  if (!LOOKS.some(l => l[0] === key)) return;
  lookHere = key;
  try {
    localStorage.setItem('cv-look', key);
  } catch (e) {
    // Storage may be off; the look still holds for this page.
  }
  applyLook();
}
