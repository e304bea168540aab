// English texts of the interface, grouped as in the message catalogues. A missing key shows its
// path, as the catalogue lookup does everywhere in the program.

const EN = {
  editor: {
    placeholder: "Please wait...",
    formatting: {
      bold: "Bold",
      italic: "Italic",
      underline: "Underline",
      scene: "Scene",
      sceneHeading: "Scene Heading",
      subheading: "Subheading",
      action: "Action",
      character: "Character",
      dialogue: "Dialogue",
      parenthetical: "Parenthetical",
      transition: "Transition",
      decreaseFontSize: "Decrease Font Size",
      increaseFontSize: "Increase Font Size",
    },
  },
} as const;

type Tree = { readonly [key: string]: string | Tree };

export function t(group: string, path: string, catalogue: Tree = EN as unknown as Tree): string {
  let node: string | Tree | undefined = catalogue[group];
  for (const part of path.split(".")) {
    if (!node || typeof node === "string") return path;
    node = node[part];
  }
  return typeof node === "string" ? node : path;
}
