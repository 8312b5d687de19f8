// A stand-in for the injected global: records calls, answers from a table, delivers events.
import type { ShellEvent, ZorvantShell } from '../shell';

export interface FakeShell extends ZorvantShell {
  calls: Array<{ command: string; args: Record<string, unknown> }>;
  answers: Map<string, (args: Record<string, unknown>) => unknown>;
  emit(event: string, payload: unknown): void;
  listeners(event: string): number;
}

export function installFakeShell(): FakeShell {
  const handlers = new Map<string, Set<(e: ShellEvent) => void>>();
  const fake: FakeShell = {
    calls: [],
    answers: new Map(),
    async invoke(command, args = {}) {
      fake.calls.push({ command, args });
      const answer = fake.answers.get(command);
      if (!answer) throw `${command} not allowed`;
      return answer(args);
    },
    async listen(event, handler) {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event)!.add(handler);
      return async () => {
        handlers.get(event)?.delete(handler);
        return null;
      };
    },
    emit(event, payload) {
      for (const h of Array.from(handlers.get(event) ?? [])) h({ event, payload });
    },
    listeners(event) {
      return handlers.get(event)?.size ?? 0;
    },
  };
  window.__ZORVANT_SHELL__ = fake;
  return fake;
}

export function removeFakeShell(): void {
  delete window.__ZORVANT_SHELL__;
}
