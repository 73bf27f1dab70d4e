// The stock level load of the critical stock page: it also puts the number of low rows into the
// store, which the tab's and the navigation's badges show.

import { api } from "../../../api/commands";
import { setState } from "../../../store/core";
import { lowCount, type StockLevelRow } from "./stockLogic";

export async function loadStockLevels(staffId: number | null): Promise<StockLevelRow[]> {
  const levels = await api.stockLevels(staffId);
  setState({ lowStockCount: lowCount(levels) });
  return levels;
}
