// The dated announcements of the start dialog, newest first, and the "NEW" badge: the newest
// entry carries it on the day the user first sees it and the two days after. Dates are ISO
// calendar dates compared as text; the clock is passed in.
import { buildSettings } from '../build-settings.ts';
import type { TeskUserPrefs } from '../store-user-prefs/api.ts';

export interface Announcement {
  date: string;
  text: Readonly<Record<string, string>>;
  link?: { href: string; label: Readonly<Record<string, string>> };
}

export const BADGE_DAYS = 3;

const tutorialLink = (href: string): Announcement['link'] =>
  href === ''
    ? undefined
    : {
        href,
        label: {
          en: 'Watch the tutorial',
          fr: 'Voir le tutoriel',
          es: 'Ver el tutorial',
          de: 'Tutorial ansehen',
          it: 'Guarda il tutorial',
          'pt-PT': 'Ver o tutorial',
          sv: 'Se guiden',
        },
      };

export function announcementsTable(videoUrl: string = buildSettings.tutorialVideoUrl ?? ''): readonly Announcement[] {
  const tutorial = tutorialLink(videoUrl);
  return [
    {
      date: '2026-10-03',
      text: {
        en: 'New increases and decreases: CTI2/4/6, kfbf and pfbf, kbf and pbf, and MSD3/5/7. Try them out!',
        fr: 'Nouvelles augmentations et diminutions : CTI2/4/6, kfbf et pfbf, kbf et pbf, et MSD3/5/7. Essayez-les !',
        es: 'Nuevos aumentos y disminuciones: CTI2/4/6, kfbf y pfbf, kbf y pbf, y MSD3/5/7. ¡Pruébalos!',
        de: 'Neue Zu- und Abnahmen: CTI2/4/6, kfbf und pfbf, kbf und pbf sowie MSD3/5/7. Probier sie aus!',
        it: 'Nuovi aumenti e diminuzioni: CTI2/4/6, kfbf e pfbf, kbf e pbf, e MSD3/5/7. Provali!',
        'pt-PT': 'Novos aumentos e diminuições: CTI2/4/6, kfbf e pfbf, kbf e pbf, e MSD3/5/7. Experimente-os!',
        sv: 'Nya ökningar och minskningar: CTI2/4/6, kfbf och pfbf, kbf och pbf samt MSD3/5/7. Prova dem!',
      },
    },
    {
      date: '2026-09-05',
      text: {
        en: 'The Quick Start tutorial is now out on YouTube.',
        fr: 'Le tutoriel de démarrage rapide est disponible sur YouTube.',
        es: 'El tutorial de inicio rápido ya está en YouTube.',
        de: 'Das Schnellstart-Tutorial ist jetzt auf YouTube.',
        it: 'Il tutorial di avvio rapido è ora su YouTube.',
        'pt-PT': 'O tutorial de início rápido já está no YouTube.',
        sv: 'Snabbstartsguiden finns nu på YouTube.',
      },
      ...(tutorial ? { link: tutorial } : {}),
    },
    {
      date: '2026-08-21',
      text: {
        en: 'Cable fixes: resolved issues with crossings and re-calibrated cable yarn lengths.',
        fr: 'Corrections des torsades : problèmes de croisements résolus et longueurs de fil des torsades recalibrées.',
        es: 'Arreglos de ochos: se resolvieron problemas con los cruces y se recalibraron las longitudes de hilo.',
        de: 'Zopf-Korrekturen: Probleme bei Kreuzungen behoben und Garnlängen der Zöpfe neu kalibriert.',
        it: 'Correzioni alle trecce: risolti i problemi degli incroci e ricalibrate le lunghezze del filato.',
        'pt-PT': 'Correções de tranças: problemas de cruzamentos resolvidos e comprimentos de fio recalibrados.',
        sv: 'Flätfixar: problem med korsningar lösta och garnlängder i flätor omkalibrerade.',
      },
    },
    {
      date: '2026-08-13',
      text: {
        en: "The 3D yarn simulation's accuracy has been improved and the visual rendering has been revamped.",
        fr: 'La précision de la simulation 3D du fil a été améliorée et le rendu visuel a été repensé.',
        es: 'Se ha mejorado la precisión de la simulación 3D del hilo y se ha renovado su aspecto visual.',
        de: 'Die 3D-Garnsimulation ist genauer geworden und die Darstellung wurde überarbeitet.',
        it: 'La precisione della simulazione 3D del filato è migliorata e la resa visiva è stata rinnovata.',
        'pt-PT': 'A precisão da simulação 3D do fio foi melhorada e o aspeto visual foi renovado.',
        sv: '3D-simuleringen av garnet är mer exakt och återgivningen har gjorts om.',
      },
    },
    {
      date: '2026-08-07',
      text: {
        en: 'New cable system: place preset or custom cable crossings directly on your chart.',
        fr: 'Nouveau système de torsades : placez des croisements prédéfinis ou personnalisés directement sur votre grille.',
        es: 'Nuevo sistema de ochos: coloca cruces predefinidos o personalizados directamente en tu gráfico.',
        de: 'Neues Zopfsystem: Setze vordefinierte oder eigene Zopfkreuzungen direkt in deine Strickschrift.',
        it: 'Nuovo sistema di trecce: posiziona incroci predefiniti o personalizzati direttamente sullo schema.',
        'pt-PT': 'Novo sistema de tranças: coloque cruzamentos predefinidos ou personalizados diretamente no gráfico.',
        sv: 'Nytt flätsystem: placera färdiga eller egna flätkorsningar direkt i diagrammet.',
      },
    },
  ];
}

/** The text for the locale, else the English one. */
export const localized = (texts: Readonly<Record<string, string>>, locale: string) => texts[locale] ?? texts.en ?? '';

const pad = (n: number) => String(n).padStart(2, '0');

/** The local calendar date of the instant, as YYYY-MM-DD. */
export function localIsoDate(now: Date): string {
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

export function newestAnnouncementDate(table: readonly Announcement[]): string {
  if (table.length === 0) throw new Error('No announcements');
  return table.reduce((newest, entry) => (entry.date > newest ? entry.date : newest), table[0]!.date);
}

/** The date `days` calendar days after the given one (counted in UTC, so no zone shifts it). */
export function addIsoDays(date: string, days: number): string {
  return new Date(Date.parse(`${date}T00:00:00Z`) + days * 86_400_000).toISOString().slice(0, 10);
}

export type BadgeState = 'start' | 'open' | 'closed';

export function announcementBadgeState(
  newest: string,
  seenThrough: string,
  firstSeenOn: string,
  today: string,
): BadgeState {
  if (newest > seenThrough) return 'start';
  if (firstSeenOn === '') return 'closed';
  return today < addIsoDays(firstSeenOn, BADGE_DAYS) ? 'open' : 'closed';
}

export type AnnouncementPrefs = Pick<TeskUserPrefs, 'announcementsSeenThrough' | 'announcementFirstSeenOn' | 'set'>;

/** Whether the badge shows now; a newer entry than the user has seen starts its window. */
export function updateAnnouncementBadge(prefs: AnnouncementPrefs, table: readonly Announcement[], now: Date): boolean {
  const today = localIsoDate(now);
  const newest = newestAnnouncementDate(table);
  const state = announcementBadgeState(newest, prefs.announcementsSeenThrough, prefs.announcementFirstSeenOn, today);
  if (state === 'start') {
    prefs.set('announcementsSeenThrough', newest);
    prefs.set('announcementFirstSeenOn', today);
  }
  return state !== 'closed';
}

/** The date as the locale writes it in full, in UTC so the day shown never shifts; French
 *  writes the first of the month "1er". */
export function formatLongDate(date: string, locale: string): string {
  const time = /^\d{4}-\d{2}-\d{2}$/.test(date) ? Date.parse(`${date}T00:00:00Z`) : NaN;
  if (Number.isNaN(time)) throw new Error(`date is unparseable: ${date}`);
  const format = new Intl.DateTimeFormat(locale, { year: 'numeric', month: 'long', day: 'numeric', timeZone: 'UTC' });
  const parts = format.formatToParts(new Date(time));
  const french = locale === 'fr' || locale.startsWith('fr-');
  return parts.map((part) => (french && part.type === 'day' && part.value === '1' ? '1er' : part.value)).join('');
}
