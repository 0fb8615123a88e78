// The receipt of one import as the backend's "receipt --json" gives it: which files of the
// source may be deleted, each checked in the archive (and in each backup), and which not, why.
export interface ReceiptFile {
  path: string;
  size: number;
  archive_path?: string;
  reason?: string;
}

export interface Receipt {
  session: number;
  source_type: string;
  source_path: string;
  backups: string[];
  safe_count: number;
  not_safe_count: number;
  safe: ReceiptFile[];
  not_safe: ReceiptFile[];
}

// Throws a Russian text when the answer is not a receipt.
export function parseReceipt(text: string): Receipt {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw "Квитанция не читается: ответ не в формате JSON.";
  }
  const receipt = value as Partial<Receipt> | null;
  if (!receipt || !Array.isArray(receipt.safe) || !Array.isArray(receipt.not_safe) || !Array.isArray(receipt.backups)) {
    throw "Квитанция не читается: в ответе нет списков файлов.";
  }
  return receipt as Receipt;
}

// "1 234": thousands set apart by a narrow no-break space, as Russian text does.
export function groupedCount(count: number): string {
  return String(count).replace(/\B(?=(\d{3})+(?!\d))/g, "\u202f");
}

// The last part of a device or folder path: what the user sees on the phone.
export function fileName(path: string): string {
  const parts = path.split("/").filter(Boolean);
  return parts.length > 0 ? parts[parts.length - 1] : path;
}
