// The product's logo, drawn inline so it follows no asset path.

export function Logo({ size }: { size: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 1024 1024" aria-hidden="true" focusable="false">
      <defs>
        <linearGradient id="zl-bg" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#17B086" />
          <stop offset="1" stopColor="#05493A" />
        </linearGradient>
        <linearGradient id="zl-slip" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#FFFFFF" />
          <stop offset="1" stopColor="#EAF5F0" />
        </linearGradient>
      </defs>
      <rect width="1024" height="1024" rx="224" fill="url(#zl-bg)" />
      <path
        d="M292 212h440v560l-55 40-55-40-55 40-55-40-55 40-55-40-55 40-55-40z"
        fill="url(#zl-slip)"
      />
      <path
        d="M392 330h240L392 560h240"
        fill="none"
        stroke="#0B7A5C"
        strokeWidth="56"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
      <path d="M392 650h170M392 712h110" stroke="#BFDDD2" strokeWidth="28" strokeLinecap="round" />
      <circle cx="632" cy="681" r="30" fill="#F2A33A" />
    </svg>
  );
}
