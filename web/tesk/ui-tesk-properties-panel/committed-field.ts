// Text fields that show a stored value. The value is bound plainly (not forced on every
// render), so a re-render while the user types leaves the typing alone; on a committed change
// the field shows the stored value again and the text goes to `commit`, whose command brings
// the new value back through the next render.
export function committedText(shown: string, commit: (text: string) => void): (event: Event) => void {
  return (event: Event) => {
    const field = event.currentTarget as HTMLInputElement;
    const text = field.value;
    field.value = shown;
    commit(text);
  };
}
