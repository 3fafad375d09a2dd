/** The Russian word for a count: "1 голос", "3 голоса", "5 голосов", "21 голос", "0 голосов". */
export function countWord(n: number, one: string, few: string, many: string): string {
  const last = Math.abs(Math.trunc(n)) % 100;
  if (last >= 11 && last <= 14) return many;
  if (last % 10 === 1) return one;
  return last % 10 >= 2 && last % 10 <= 4 ? few : many;
}
