// The file chooser: a file input made for the purpose and clicked; the first chosen file, or
// null when the user cancels.
export function chooseFile(page: Document = document): Promise<File | null> {
  return new Promise((resolve) => {
    const input = page.createElement('input');
    input.type = 'file';
    input.accept = '.tesk,.json,application/json';
    input.style.display = 'none';
    const done = (file: File | null) => {
      input.remove();
      resolve(file);
    };
    input.addEventListener('change', () => done(input.files?.[0] ?? null), { once: true });
    input.addEventListener('cancel', () => done(null), { once: true });
    page.body.append(input);
    input.click();
  });
}
