// A rejection as the user reads it: the shell's text as it is, or the message of an Error.
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
