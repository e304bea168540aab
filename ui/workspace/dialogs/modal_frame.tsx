// The frame every workspace dialog shares: a modal overlay whose open state is a UI store flag,
// named by its heading; closing hands focus back to where it came from (React Aria's FocusScope).

import type { ReactNode } from "react";
import { Dialog, Heading, Modal, ModalOverlay } from "react-aria-components";

export function ModalFrame({ isOpen, onClose, title, children, className, role, describedBy }: {
  isOpen: boolean;
  onClose: () => void;
  title: string;
  children: ReactNode;
  className?: string;
  role?: "dialog" | "alertdialog";
  /** The id of the element that describes the dialog. */
  describedBy?: string;
}) {
  return (
    <ModalOverlay className="pl-modal-overlay" isOpen={isOpen} isDismissable onOpenChange={(open) => !open && onClose()}>
      <Modal className={`pl-modal ${className ?? ""}`}>
        <Dialog className="pl-dialog" role={role} aria-describedby={describedBy}>
          <Heading slot="title" className="pl-dialog-title">{title}</Heading>
          {children}
        </Dialog>
      </Modal>
    </ModalOverlay>
  );
}
