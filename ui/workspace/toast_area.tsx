// The notification area at the top centre of the window, in the current theme's colours and
// the current language.

import { X } from "lucide-react";
import { useCallback, useSyncExternalStore } from "react";
import { Button, Text, UNSTABLE_Toast as Toast, UNSTABLE_ToastContent as ToastContent, UNSTABLE_ToastRegion as ToastRegion } from "react-aria-components";
import { renderMessage } from "../i18n/message";
import { useT } from "../i18n/use_t";
import { useServices } from "./services";
import { hasToastAction, runToastAction } from "./toast_actions";

export function ToastArea() {
  const t = useT();
  const { api, toasts } = useServices();
  // The region is made while it has something to show (it costs a part of the start otherwise).
  const subscribe = useCallback((changed: () => void) => toasts.queue.subscribe(changed), [toasts]);
  const showing = useSyncExternalStore(subscribe, () => toasts.queue.visibleToasts.length > 0);
  if (!showing) return null;
  return (
    <ToastRegion queue={toasts.queue} className="pl-toasts">
      {({ toast }) => (
        <Toast toast={toast} className={`pl-toast pl-toast-${toast.content.type}`}>
          <ToastContent className="pl-toast-content">
            <Text slot="title" className="pl-toast-title">{renderMessage(toast.content.title)}</Text>
            {toast.content.description ? <Text slot="description" className="pl-toast-description">{renderMessage(toast.content.description)}</Text> : null}
          </ToastContent>
          {toast.content.action && hasToastAction(toast.content.action.id) ? (
            <Button className="pl-button pl-toast-action" onPress={() => { runToastAction(api, toast.content.action!.id); toasts.queue.close(toast.key); }}>
              {renderMessage(toast.content.action.label)}
            </Button>
          ) : null}
          <Button slot="close" className="pl-toast-close" aria-label={t("common", "close")}>
            <X size={14} aria-hidden="true" />
          </Button>
        </Toast>
      )}
    </ToastRegion>
  );
}
