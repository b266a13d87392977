// Window family: elements marked with `data-orvane-drag-region` move the window when pressed and
// toggle its maximisation on a double click.
//
// On macOS a double click toggles on the release, and only when the pointer has not moved since the
// second press; elsewhere it toggles on the second press.
const osName = __TEMPLATE_os_name__;
const toggleOnRelease = osName === 'macos';
const dragAttribute = 'data-orvane-drag-region';
const clickableTags = ['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'];
const clickableRoles = [
  'button',
  'link',
  'menuitem',
  'tab',
  'checkbox',
  'radio',
  'switch',
  'option',
];

function isClickable(element) {
  if (clickableTags.includes(element.tagName.toUpperCase())) return true;
  const editable = element.getAttribute('contenteditable');
  if (editable !== null && editable !== 'false') return true;
  const tabIndex = element.getAttribute('tabindex');
  if (tabIndex !== null && tabIndex !== '-1') return true;
  return clickableRoles.includes(element.getAttribute('role'));
}

// Walks the event's path from its target outwards; the first element that decides, decides.
function isDragRegion(event) {
  for (const node of event.composedPath()) {
    if (!(node instanceof HTMLElement)) continue;
    const value = node.getAttribute(dragAttribute);
    if (value === null) {
      if (isClickable(node)) return false;
      continue;
    }
    if (value === 'false') return false;
    if (value === 'deep') return true;
    if (value === '' || value === 'true') return node === event.target;
  }
  return false;
}

const invoke = (cmd) => window.__ORVANE_INTERNALS__.invoke(cmd);
let secondPress = null;

document.addEventListener('mousedown', (event) => {
  if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
  if (!isDragRegion(event)) return;
  if (toggleOnRelease && event.detail === 2) {
    secondPress = { x: event.clientX, y: event.clientY };
    return;
  }
  event.preventDefault();
  event.stopImmediatePropagation();
  invoke(
    event.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging',
  );
});

if (toggleOnRelease) {
  document.addEventListener('mouseup', (event) => {
    if (event.button !== 0 || event.detail !== 2 || secondPress === null) return;
    if (event.clientX !== secondPress.x || event.clientY !== secondPress.y) return;
    if (isDragRegion(event)) invoke('plugin:window|internal_toggle_maximize');
  });
}
