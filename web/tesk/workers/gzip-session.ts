// The gzip worker's work: each COMPRESS is compressed on its own with the platform's gzip
// stream, so answers may come back in another order than the requests.
import { messageOf, type GzipReply, type GzipRequest, type Post } from './protocol.ts';

export function unknownGzipMessage(type: unknown): string {
  return `gzip-compression-worker: unknown message type ${String(type)}`;
}

export async function gzipBytes(raw: ArrayBuffer): Promise<ArrayBuffer> {
  const stream = new Blob([raw]).stream().pipeThrough(new CompressionStream('gzip'));
  return new Response(stream).arrayBuffer();
}

// Throws for a message of another type (the worker's error event, which the page treats as a
// crash); compression failures are answered with ERROR instead.
export function handleGzipMessage(message: GzipRequest, post: Post<GzipReply>): Promise<void> {
  if (message?.type !== 'COMPRESS') throw new Error(unknownGzipMessage((message as { type?: unknown })?.type));
  return gzipBytes(message.raw).then(
    (compressed) => post({ type: 'COMPRESSED', requestId: message.requestId, compressed }, [compressed]),
    (error: unknown) =>
      post({
        type: 'ERROR',
        requestId: message.requestId,
        error: messageOf(error),
        ...(error instanceof Error && error.stack ? { stack: error.stack } : {}),
      }),
  );
}
