// Moving files between the writer's machine and the core: a chosen file's bytes as base64 (the
// core must see the bytes themselves to tell what is not UTF-8 text), and a file the core offers
// handed to the browser's own download.

/** The file's bytes, base64-encoded, read by the browser (no copy through a JS string of bytes). */
export function fileAsBase64(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onerror = () => reject(reader.error ?? new Error("Failed to read file"));
    reader.onload = () => {
      const url = String(reader.result ?? "");
      resolve(url.slice(url.indexOf(",") + 1));
    };
    reader.readAsDataURL(file);
  });
}

/** Starts the browser's download of the file served at `path` (same origin), named `fileName`. */
export function startDownload(doc: Document, path: string, fileName: string): void {
  const link = doc.createElement("a");
  link.href = path;
  link.download = fileName;
  link.hidden = true;
  doc.body.append(link);
  link.click();
  link.remove();
}
