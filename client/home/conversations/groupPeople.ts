/**
 * Public profiles of group members who are not the user's friends: a group record lists no member
 * names, so a row by such a member names its author from the profile once it has arrived.
 */
import { create } from 'zustand';
import { api } from '../../core/api';
import { onSignOut } from '../../core/session/session';
import type { User } from '../../core/records';

export const useGroupPeopleStore = create<{ people: Record<string, User> }>()(() => ({ people: {} }));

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
onSignOut(resetGroupPeople);
