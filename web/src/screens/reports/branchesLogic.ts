// Rules of the branches tab: the headline of the last days, each branch's seven-day sum and
// whether its summary is stale.

export const STALE_SECONDS = 10_800;

export const NO_FOLDER_TEXT =
  "Şubeleri tek yerden görmek için her şubede Yönetim → Ayarlar'dan şube adı ver ve hepsinde aynı ortak klasörü (Google Drive, OneDrive, iCloud) seç. Aynı klasördeki HTML dosyası telefondan da açılır.";

export interface BranchDay {
  date: string;
  total_kurus: number;
  order_count: number;
}

export interface BranchSummary {
  name: string;
  updated_at?: number | null;
  days?: BranchDay[];
  open_count?: number | null;
  open_kurus?: number | null;
}

export function lastDay(branch: BranchSummary): BranchDay | null {
  const days = branch.days ?? [];
  return days.length > 0 ? days[days.length - 1] : null;
}

export function headlineTotal(branches: readonly BranchSummary[]): number {
  return branches.reduce((sum, branch) => sum + (lastDay(branch)?.total_kurus ?? 0), 0);
}

export function sevenDaySum(branch: BranchSummary): number {
  return (branch.days ?? []).slice(-7).reduce((sum, day) => sum + day.total_kurus, 0);
}

export function isStale(branch: BranchSummary, nowMs: number): boolean {
  if (branch.updated_at == null) return true;
  return nowMs / 1000 - branch.updated_at > STALE_SECONDS;
}

// The folder setting of the module settings, when one is set.
export function branchFolder(modules: Record<string, unknown> | null): string | null {
  const folder = modules?.branch_folder;
  return typeof folder === "string" && folder !== "" ? folder : null;
}
