// How a reusable archive worker serves its jobs: each job's first message (INIT for a save,
// OPEN for a read) starts a fresh session, so nothing of an earlier archive is kept.
export interface Session<Message> {
  handle(message: Message): void;
}

export function sessionPerJob<Message extends { type: string }>(
  startType: Message['type'],
  makeSession: () => Session<Message>,
): (message: Message) => void {
  let session = makeSession();
  return (message) => {
    if (message?.type === startType) session = makeSession();
    session.handle(message);
  };
}
