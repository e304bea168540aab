// The writing assistant's mirrored store ("AIStore") as the views read it.

import { useStoreField } from "../use_store_field";

export const AI_STORE = "AIStore";

export interface DialogScene {
  id: string;
  title: string;
  index: number;
}

export interface SceneCountBounds {
  min: number;
  max: number;
  default: number;
}

/** The blocks a regeneration covers: from the scene's heading up to the next scene's (or the end). */
export interface RegeneratingBlocks {
  headingKey: number;
  nextHeadingKey: number | null;
  title: string;
}

export function useAssistantBusy(): boolean {
  return useStoreField<boolean>(AI_STORE, "busy") === true;
}
