// The editor's vocabulary, taken from the core ("editor.definitions"): the element types, the
// editor actions and the keyboard flow. The front end keeps no copy of its own; until the core's
// answer arrives the lists are empty (nothing is offered, every action is the core's to judge).

export interface KeyboardFlowEntry {
  type: string;
  /** The type of the block Enter starts at the end of this one; null where Enter keeps it. */
  enter: string | null;
  tab: string;
  shiftTab: string;
}

export interface EditorDefinitions {
  elementTypes: string[];
  editorActions: string[];
  keyboardFlow: KeyboardFlowEntry[];
}

export const EMPTY_DEFINITIONS: EditorDefinitions = { elementTypes: [], editorActions: [], keyboardFlow: [] };

/** Keeps only well-formed entries of what the core sent. */
export function readDefinitions(value: unknown): EditorDefinitions {
  const v = (value ?? {}) as Record<string, unknown>;
  const strings = (list: unknown) => (Array.isArray(list) ? list.filter((s): s is string => typeof s === "string") : []);
  const flow = Array.isArray(v.keyboardFlow)
    ? v.keyboardFlow.filter((e): e is KeyboardFlowEntry => !!e && typeof e === "object" && typeof (e as KeyboardFlowEntry).type === "string")
    : [];
  return { elementTypes: strings(v.elementTypes), editorActions: strings(v.editorActions), keyboardFlow: flow };
}
