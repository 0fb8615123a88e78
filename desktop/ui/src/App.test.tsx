import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";

import { App } from "./App";
import { MOCK_ENVIRONMENT, mockShell, type BridgeMock } from "./bridge/mock";
import { TOUR_STORAGE_KEY } from "./tour/tourStorage";

let bridge: BridgeMock | undefined;

beforeEach(() => localStorage.clear());

afterEach(() => {
  cleanup();
  bridge?.uninstall();
  vi.unstubAllGlobals();
});

function skipTour() {
  localStorage.setItem(TOUR_STORAGE_KEY, "done");
}

it("takes the default archive folder from app_environment", async () => {
  skipTour();
  bridge = mockShell();
  render(<App />);
  const field = await screen.findByTitle(MOCK_ENVIRONMENT.default_archive_path);
  expect(screen.getByLabelText("Архив", { selector: "input" })).toBe(field);
  expect(document.title).toBe("НОЛИКА");
  // The header bar carries the name: the page does not draw it again.
  expect(screen.getByRole("complementary", { name: "Разделы" }).textContent).not.toContain("НОЛИКА");
});

it("keeps the product name and an empty archive path when app_environment fails", async () => {
  skipTour();
  bridge = mockShell({
    app_environment: () => {
      throw "сбой";
    },
  });
  render(<App />);
  await Promise.resolve();
  expect(document.title).toBe("НОЛИКА");
  expect((screen.getByLabelText("Архив", { selector: "input" }) as HTMLInputElement).value).toBe("");
});

it("shows the tour at the first launch; Пропустить hides it and remembers that", async () => {
  bridge = mockShell();
  const { unmount } = render(<App />);
  const card = screen.getByRole("dialog");
  expect(within(card).getByText("1 из 5")).toBeTruthy();
  expect(within(card).getByText("Добро пожаловать в НОЛИКА")).toBeTruthy();
  expect((within(card).getByText("Назад") as HTMLButtonElement).disabled).toBe(true);
  fireEvent.click(within(card).getByText("Пропустить"));
  expect(screen.queryByRole("dialog")).toBeNull();
  expect(localStorage.getItem(TOUR_STORAGE_KEY)).toBe("done");
  unmount();

  render(<App />);
  expect(screen.queryByRole("dialog")).toBeNull();
});

it("walks the tour forward and back, highlighting each step's region, and ends with Готово", () => {
  bridge = mockShell();
  render(<App />);
  const card = () => screen.getByRole("dialog");
  const highlighted = () =>
    Array.from(document.querySelectorAll(".tour-highlight")).map((node) => node.getAttribute("data-tour"));
  expect(highlighted()).toEqual([]);
  const expected = ["navigation", "source", "archive-folder", "progress"];
  for (const [index, target] of expected.entries()) {
    fireEvent.click(within(card()).getByText("Дальше"));
    expect(within(card()).getByText(`${index + 2} из 5`)).toBeTruthy();
    expect(highlighted()).toEqual([target]);
  }
  expect(within(card()).queryByText("Дальше")).toBeNull();
  fireEvent.click(within(card()).getByText("Назад"));
  expect(within(card()).getByText("4 из 5")).toBeTruthy();
  fireEvent.click(within(card()).getByText("Дальше"));
  fireEvent.click(within(card()).getByText("Готово"));
  expect(screen.queryByRole("dialog")).toBeNull();
  expect(localStorage.getItem(TOUR_STORAGE_KEY)).toBe("done");
});

it("brings the tour back at step 1 from the settings, on the import section with the sidebar expanded", async () => {
  skipTour();
  bridge = mockShell();
  render(<App />);
  fireEvent.click(screen.getByLabelText("Свернуть меню"));
  fireEvent.click(screen.getByLabelText("Настройки"));
  fireEvent.click(screen.getByText("Показать"));
  expect(localStorage.getItem(TOUR_STORAGE_KEY)).toBeNull();
  expect(within(screen.getByRole("dialog")).getByText("1 из 5")).toBeTruthy();
  expect(screen.getByLabelText("Свернуть меню")).toBeTruthy();
  expect(document.querySelector("main")?.getAttribute("data-section")).toBe("import");
});

it("collapses the sidebar to its icons, and always looks collapsed in a narrow window", () => {
  skipTour();
  bridge = mockShell();
  const { unmount } = render(<App />);
  expect(screen.getByText("iPhone, Android, папка")).toBeTruthy();
  fireEvent.click(screen.getByLabelText("Свернуть меню"));
  expect(screen.queryByText("iPhone, Android, папка")).toBeNull();
  expect(screen.queryByTestId("app-name")).toBeNull();
  expect(screen.getByLabelText("Развернуть меню")).toBeTruthy();
  fireEvent.click(screen.getByLabelText("Архив", { selector: "button" }));
  expect(document.querySelector("main")?.getAttribute("data-section")).toBe("archive");
  unmount();

  vi.stubGlobal("matchMedia", (query: string) => ({
    matches: query === "(max-width: 1180px)",
    addEventListener: () => {},
    removeEventListener: () => {},
  }));
  render(<App />);
  expect(screen.getByLabelText("Свернуть меню")).toBeTruthy();
  expect(screen.queryByText("iPhone, Android, папка")).toBeNull();
});

it("shows the placeholder sections and the four settings panels", () => {
  skipTour();
  bridge = mockShell();
  render(<App />);
  fireEvent.click(screen.getByText("Редактор"));
  expect(screen.getByText("Редактор в разработке")).toBeTruthy();
  fireEvent.click(screen.getByText("AI"));
  expect(screen.getByText("AI-раздел в разработке")).toBeTruthy();
  fireEvent.click(screen.getByText("Настройки"));
  const panels = screen.getAllByRole("region").map((panel) => panel.getAttribute("aria-label"));
  expect(panels).toEqual(["Папка архива", "Резервная копия", "Проверка архива", "Обновления", "Временные файлы", "Подсказки"]);
  expect(screen.getByTestId("update-status").textContent).toBe("Проверка обновлений пока не запускалась.");
});

it("sets the archive path from the settings field and from the folder dialog", async () => {
  skipTour();
  bridge = mockShell({ "plugin:dialog|open_folder": () => "/media/диск/Архив" });
  render(<App />);
  await screen.findByTitle(MOCK_ENVIRONMENT.default_archive_path);
  fireEvent.click(screen.getByText("Настройки"));
  const field = screen.getByLabelText("Папка архива", { selector: "input" }) as HTMLInputElement;
  fireEvent.change(field, { target: { value: "" } });
  expect(field.placeholder).toBe(MOCK_ENVIRONMENT.default_archive_path);
  fireEvent.change(field, { target: { value: "/home/анна/Семья" } });
  expect(field.value).toBe("/home/анна/Семья");
  fireEvent.click(screen.getByText("Выбрать"));
  expect(await screen.findByDisplayValue("/media/диск/Архив")).toBe(field);
  expect(bridge.calls.filter((call) => call.command === "plugin:dialog|open_folder")).toEqual([
    { command: "plugin:dialog|open_folder", args: { title: "Выберите папку архива" } },
  ]);
});

it("checks for updates once at a time, naming the button's busy state", async () => {
  skipTour();
  let answer: (offer: null) => void = () => {};
  bridge = mockShell({ "plugin:updater|check": () => new Promise((resolve) => (answer = resolve)) });
  render(<App />);
  fireEvent.click(screen.getByText("Настройки"));
  fireEvent.click(screen.getByText("Проверить"));
  const busy = screen.getByText("Проверяю...") as HTMLButtonElement;
  expect(busy.disabled).toBe(true);
  expect(screen.getByTestId("update-status").textContent).toBe("Проверяю, есть ли новая версия...");
  fireEvent.click(busy);
  await act(async () => answer(null));
  expect(screen.getByTestId("update-status").textContent).toBe("Установлена последняя версия.");
  expect((screen.getByText("Проверить") as HTMLButtonElement).disabled).toBe(false);
  expect(bridge.calls.filter((call) => call.command === "plugin:updater|check")).toHaveLength(1);
});

it("gives the tour's first step the focus; Enter moves on and Escape closes it", async () => {
  bridge = mockShell();
  render(<App />);
  const card = screen.getByRole("dialog");
  await waitFor(() => expect(document.activeElement).toBe(within(card).getByText("Дальше")));
  fireEvent.keyDown(document.body, { key: "Enter" });
  expect(within(screen.getByRole("dialog")).getByText("2 из 5")).toBeTruthy();
  fireEvent.keyDown(document.body, { key: "Enter" });
  expect(within(screen.getByRole("dialog")).getByText("Можно взять фото из папки, с iPhone или Android. После выбора НОЛИКА поймёт, откуда переносить.")).toBeTruthy();
  fireEvent.keyDown(document.activeElement!, { key: "Escape" });
  expect(screen.queryByRole("dialog")).toBeNull();
  expect(localStorage.getItem(TOUR_STORAGE_KEY)).toBe("done");
});
