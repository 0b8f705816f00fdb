// Typing as a person does: one key at a time through WebDriver, never by setting a value.

/** WebDriver key codes. */
export const KEY = {
  enter: "\uE007",
  tab: "\uE004",
  escape: "\uE00C",
  backspace: "\uE003",
  control: "\uE009",
  shift: "\uE008",
  space: "\uE00D",
  home: "\uE011",
  end: "\uE010",
  left: "\uE012",
  right: "\uE014",
  /** Releases the modifier keys pressed so far. */
  release: "\uE000",
};

/**
 * Types `text` into `field` key by key and returns what the field showed after each key.
 * @param {import('./webdriver.mjs').Element} field
 * @param {string} text
 */
export async function typeKeys(field, text) {
  const shown = [];
  for (const key of text) {
    await field.sendKeys(key);
    shown.push(await field.property("value"));
  }
  return shown;
}

/**
 * Selects everything in `field` with Ctrl+A and deletes it with Backspace.
 * @param {import('./webdriver.mjs').Element} field
 */
export async function clearByKeys(field) {
  await field.sendKeys(`${KEY.control}a${KEY.release}${KEY.backspace}`);
}

/**
 * Replaces what `field` holds with `text`, typed key by key, and presses `end` (Enter by
 * default) afterwards; returns what the field shows then.
 * @param {import('./webdriver.mjs').Element} field
 * @param {string} text
 */
export async function retype(field, text, end = KEY.enter) {
  await clearByKeys(field);
  await typeKeys(field, text);
  if (end) await field.sendKeys(end);
  return field.property("value");
}

/**
 * Presses `keys` together on whatever has the focus (modifiers first), then lets them go:
 * press(session, KEY.control, "z") is Ctrl+Z, press(session, KEY.tab) one Tab.
 * @param {import('./webdriver.mjs').Session} session
 * @param {...string} keys
 */
export async function press(session, ...keys) {
  const actions = [
    ...keys.map((value) => ({ type: "keyDown", value })),
    ...[...keys].reverse().map((value) => ({ type: "keyUp", value })),
  ];
  await session.command("POST", "/actions", {
    actions: [{ type: "key", id: "keyboard", actions }],
  });
  await session.command("DELETE", "/actions");
}
