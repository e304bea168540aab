// The main sidebar footer's "Feedback" button. The dialog's code is loaded the first time the
// writer opens it.

import { MessageSquare } from "lucide-react";
import { lazy, Suspense, useState } from "react";
import { Button } from "react-aria-components";
import { useT } from "../../i18n/use_t";
import { Tip } from "../tooltip";

const FeedbackDialog = lazy(() => import("./feedback_dialog"));

export function FeedbackButton() {
  const t = useT();
  const [open, setOpen] = useState(false);
  const label = t("mainSidebar", "footer.feedback");
  return (
    <>
      <Tip tooltip={label} binding={null}>
        <Button className="pl-icon-button" aria-label={label} onPress={() => setOpen(true)}>
          <MessageSquare size={16} aria-hidden="true" />
        </Button>
      </Tip>
      {open ? (
        <Suspense fallback={null}>
          <FeedbackDialog onClose={() => setOpen(false)} />
        </Suspense>
      ) : null}
    </>
  );
}
