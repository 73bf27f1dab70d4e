import { describe, expect, it } from "vitest";
import type { PrintJob } from "../../api/types";
import {
  jobOutcome,
  jobTargetLabel,
  portNumber,
  retryOffered,
  statusLabel,
  targetLabel,
} from "./printerLogic";

function job(status: string, error: string | null = null): PrintJob {
  return {
    id: 1,
    kind: "TEST",
    target: "BAR",
    order_id: null,
    ticket_id: null,
    status,
    preview: "",
    error,
    created_at: 0,
  };
}

describe("the printers page", () => {
  it.each([
    ["BAR", "Bar", "Bar"],
    ["KITCHEN", "Mutfak", "Mutfak"],
    ["RECEIPT", "Adisyon", "Adisyon"],
    ["OTHER", "Adisyon", "OTHER"],
  ])("labels the target %s as %s on a row and %s on a job", (target, row, card) => {
    expect(targetLabel(target)).toBe(row);
    expect(jobTargetLabel(target)).toBe(card);
  });

  it.each([
    ["PRINTED", "Yazıldı", false],
    ["FAILED", "Yazılamadı", true],
    ["SKIPPED", "Yazıcı kapalı", true],
    ["QUEUED", "QUEUED", false],
  ])("labels the status %s as %s (retry offered: %s)", (status, label, retry) => {
    expect(statusLabel(status)).toBe(label);
    expect(retryOffered(job(status))).toBe(retry);
  });

  it.each([
    ["9100", 9100],
    ["91a0", 0],
    ["", 0],
    [" 80 ", 80],
  ])("reads the port %j as %d", (text, port) => {
    expect(portNumber(text)).toBe(port);
  });

  it.each([
    [job("PRINTED", "kâğıt az"), false, null],
    [job("FAILED", "bağlantı yok"), false, "bağlantı yok"],
    [job("SKIPPED", "yazıcı kapalı"), true, "yazıcı kapalı"],
    [job("FAILED"), true, "fiş yazdırılamadı"],
    [job("FAILED"), false, null],
  ])("after %j (retry %s) shows %j", (answer, retry, text) => {
    expect(jobOutcome(answer, retry)).toBe(text);
  });
});
