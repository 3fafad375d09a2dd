// A group of 10,000 members in the profile panel: the first rows the panel draws on opening and the member
// search per keystroke (aims: under 200 ms and under 50 ms; this measures the list rules, not the painting).
// Run: node bench/conversation/members.bench.mjs
import { loadFrontend, measure } from '../frontend/load-core.mjs';

const RULES = '/src/conversation/panelRules.ts';
const { modules, close } = await loadFrontend([RULES]);
const { filterMembers, showMoreVisible } = modules[RULES];

const COUNT = 10_000;
const roles = [{ id: 'r1', name: 'Редактор', permissions: { color: '#22c55e' } }];
const members = Array.from({ length: COUNT }, (_, i) => ({
  user_id: `u${i}`,
  role: i === 0 ? 'owner' : i % 50 === 0 ? 'admin' : 'member',
  custom_role_id: i % 7 === 0 ? 'r1' : undefined,
  user: { id: `u${i}`, username: `user_${i}`, first_name: `Имя${i}`, last_name: 'Фамилия' },
}));
const base = { query: '', showAll: false, roles, chatType: 'group' };

await measure(`panel open: first rows of ${COUNT}`, 20, () => null, () => {
  filterMembers(members, base);
  showMoreVisible(members.length, base);
});
let n = 0;
const keystrokes = ['и', 'им', 'имя', 'имя1', 'имя12', 'модер', 'редак'];
await measure(`member search, one keystroke over ${COUNT}`, 20, () => null, () => {
  filterMembers(members, { ...base, query: keystrokes[n++ % keystrokes.length] });
});
await close();
