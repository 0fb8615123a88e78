import { afterEach, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";

import { App } from "./App";
import { mockBridge, type BridgeMock } from "./bridge/mock";

let bridge: BridgeMock | undefined;

afterEach(() => {
  cleanup();
  bridge?.uninstall();
});

it("shows the name and the default archive folder from app_environment", async () => {
  bridge = mockBridge({
    app_environment: () => ({ app_name: "НОЛИКА", default_archive_path: "/home/анна/Pictures/Сорвена" }),
  });
  render(<App />);
  expect(await screen.findByTestId("default-archive-path")).toHaveProperty(
    "textContent",
    "/home/анна/Pictures/Сорвена",
  );
  expect(screen.getByTestId("app-name").textContent).toBe("НОЛИКА");
});

it("keeps the product name and says so when app_environment fails", async () => {
  bridge = mockBridge({
    app_environment: () => {
      throw "сбой";
    },
  });
  render(<App />);
  expect(await screen.findByText("Не удалось получить папку архива.")).toBeTruthy();
  expect(screen.getByTestId("app-name").textContent).toBe("НОЛИКА");
  expect(screen.queryByTestId("default-archive-path")).toBeNull();
});
