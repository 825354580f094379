// For the page's test (tests/web_test.py), run before the page's own
// scripts: every reply of the core that one of the page's scripts parses is
// checked against page_contract.json, field by field, and every field a
// script reads of one must be one the contract declares. The test writes in
// the contract and the names of the page's scripts (its modules, web/*.js)
// for the placeholders below. What it finds is in window.pageContract.
(() => {
  const contract = PAGE_CONTRACT;
  const scripts = PAGE_SCRIPTS;
  const seen = new Set();
  const faults = [];
  window.pageContract = { seen, faults };
  const parse = JSON.parse;
  const primitive = { string: 'string', integer: 'number', boolean: 'boolean' };
  // The page's script that runs the code of `stack`, nearest first, or ''.
  const pageScript = (stack) => (stack || '').split('\n').map((frame) =>
    scripts.find((name) => frame.includes(`/${name}:`))).find(Boolean) || '';
  const keysOf = (kind) => Object.keys(contract.objects[kind]);
  const matches = (kind, value) => value !== null && typeof value === 'object' &&
      !Array.isArray(value) && keysOf(kind).length === Object.keys(value).length &&
      keysOf(kind).every((key) => key in value);
  function typed(type, value, where) {
    if (type.startsWith('[')) {
      if (!Array.isArray(value)) return faults.push(`${where} is no array`) && value;
      return value.map((item, i) => typed(type.slice(1, -1), item, `${where}[${i}]`));
    }
    if (type in primitive) {
      if (typeof value !== primitive[type] || (type === 'integer' && !Number.isInteger(value))) {
        faults.push(`${where} is no ${type}`);
      }
      return value;
    }
    return object([type], value, where);
  }
  // The object `value`, one of `kinds`, its fields checked, as a proxy that
  // notes every read of a field none of `kinds` declares.
  function object(kinds, value, where) {
    const kind = kinds.find((k) => matches(k, value));
    if (!kind) {
      faults.push(`${where} is no ${kinds.join(' or ')}: ${JSON.stringify(value).slice(0, 200)}`);
      return value;
    }
    seen.add(kind);
    const fields = contract.objects[kind];
    const checked = {};
    for (const key of Object.keys(fields)) {
      checked[key] = typed(fields[key].type, value[key], `${where}.${key}`);
    }
    const declared = new Set(kinds.flatMap(keysOf));
    return new Proxy(checked, {
      get(target, key, receiver) {
        if (typeof key === 'string' && !declared.has(key)) {
          const reader = pageScript(new Error().stack) || 'the page';
          faults.push(`${reader} reads "${key}" of a ${kinds.join(' or ')}, which it does not declare`);
        }
        return Reflect.get(target, key, receiver);
      },
    });
  }
  JSON.parse = function (text, reviver) {
    const value = parse(text, reviver);
    if (!pageScript(new Error().stack)) return value;
    const reply = Object.entries(contract.replies).find(
        ([, kinds]) => kinds.some((kind) => matches(kind, value)));
    if (!reply) {
      faults.push(`a reply no call gives: ${String(text).slice(0, 200)}`);
      return value;
    }
    return object(reply[1], value, reply[0]);
  };
})();
