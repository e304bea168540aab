// The loading placeholder in the workspace's shape, shown until the preferences are loaded and the
// last script is open. The start page carries the same markup (rendered into index.html when the
// interface is bundled), so it is on screen before any script runs; CSS picks the wide or narrow
// arrangement.

const bars = (count: number, className: string) => Array.from({ length: count }, (_, i) => <div key={i} className={`pl-skeleton-bar ${className}`} />);

export function LoadingSkeleton() {
  return (
    <div className="pl-skeleton" aria-busy="true">
      <div className="pl-skeleton-wide">
        <div className="pl-skeleton-main-sidebar">
          <div className="pl-skeleton-bar pl-skeleton-full" />
          {bars(3, "pl-skeleton-short")}
          <div className="pl-skeleton-gap" />
          <div className="pl-skeleton-bar pl-skeleton-label" />
          {bars(2, "pl-skeleton-short")}
        </div>
        <div className="pl-skeleton-scene-sidebar">
          <div className="pl-skeleton-bar pl-skeleton-full" />
          {Array.from({ length: 5 }, (_, i) => (
            <div key={i} className="pl-skeleton-card">
              <div className="pl-skeleton-row">
                <div className="pl-skeleton-bar pl-skeleton-tiny" />
                <div className="pl-skeleton-bar pl-skeleton-tiny" />
              </div>
              <div className="pl-skeleton-bar pl-skeleton-three-quarters" />
            </div>
          ))}
        </div>
        <div className="pl-skeleton-content">
          <div className="pl-skeleton-header">
            <div className="pl-skeleton-bar pl-skeleton-title" />
            <div className="pl-skeleton-row">
              <div className="pl-skeleton-bar pl-skeleton-square" />
              <div className="pl-skeleton-bar pl-skeleton-square" />
            </div>
          </div>
          <div className="pl-skeleton-lines">{bars(5, "pl-skeleton-line")}</div>
        </div>
      </div>
      <div className="pl-skeleton-narrow">
        <div className="pl-skeleton-header pl-skeleton-narrow-header">
          <div className="pl-skeleton-bar pl-skeleton-square" />
          <div className="pl-skeleton-bar pl-skeleton-label" />
          <div className="pl-skeleton-bar pl-skeleton-square" />
        </div>
        <div className="pl-skeleton-lines">{bars(4, "pl-skeleton-line")}</div>
      </div>
    </div>
  );
}
