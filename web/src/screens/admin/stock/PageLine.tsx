// The message line of a back-room page: a failure or a refusal, shown only while there is one.

export function PageLine({ line }: { line: string | null }) {
  if (!line) return null;
  return (
    <p className="page-line" role="alert">
      {line}
    </p>
  );
}
