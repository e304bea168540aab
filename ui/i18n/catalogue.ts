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
  connection: {
    stoppedTitle: "Penlore has stopped",
    stoppedDescription: "The connection to Penlore was lost. Start Penlore again, then reload this page. Nothing you type now can be kept.",
    reconnecting: "Reconnecting…",
    reload: "Reload",
    elsewhereTitle: "Penlore is open in another tab",
    elsewhereDescription: "Only one tab can edit at a time. Continue here to move editing to this tab.",
    useHere: "Continue here",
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
