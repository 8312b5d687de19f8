/**
 * Public profiles of group members who are not the user's friends: a group record lists no member
 * names, so a row by such a member names its author from the profile once it has arrived.
 */
import { declareStore } from '../../core/declareStore';
import { api } from '../../core/api';
import type { User } from '../../core/records';

export const useGroupPeopleStore = declareStore<{ people: Record<string, User> }>('groupPeople', {
  signOut: resetGroupPeople,
  sample: { people: { u2: { id: 'u2', username: 'vera', discriminator: '2', email: '', verified: true } } },
})(() => ({ people: {} }));

// Asked once per page and account; a failed look-up leaves the row named by the group's title.
const asked = new Set<string>();

export function requestGroupPeople(ids: Iterable<string>): void {
  for (const id of ids) {
    if (asked.has(id)) continue;
    asked.add(id);
    api.userProfile(id).then(
      (user) => {
        if (!asked.has(id)) return;
        useGroupPeopleStore.setState((s) => ({ people: { ...s.people, [id]: user } }));
      },
      () => undefined,
    );
  }
}

export function resetGroupPeople(): void {
  asked.clear();
  useGroupPeopleStore.setState({ people: {} });
}
