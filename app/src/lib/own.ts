// Records that map user text to values (task names, space ids): an inherited name such as
// "constructor" is never an entry, and "__proto__" is stored as an entry, not as a prototype.

export const own = <T>(map: Readonly<Record<string, T>>, key: string): T | undefined =>
  Object.hasOwn(map, key) ? map[key] : undefined;

export function setOwn<T>(map: Record<string, T>, key: string, value: T): void {
  Object.defineProperty(map, key, { value, writable: true, enumerable: true, configurable: true });
}
