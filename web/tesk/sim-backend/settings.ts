// The live settings of a running yarn simulation, in one table: the back end's setter method,
// the op name the native plug-in reads in `apply`, and the kind of value it takes. The order is
// the engines' own numbering of the settings (the GPU module's setter takes the position). The
// back-end interface's setters, the module's numbers, the native client's ops and the test
// fakes all come from here, and a test holds the table to the plug-in's op reader.

export type SimSettingValue = 'u32' | 'f64' | 'boolean';

export const SIM_SETTINGS = [
  { method: 'setTotalSteps', wire: 'setTotalSteps', value: 'u32' },
  { method: 'setTimestep', wire: 'setTimestep', value: 'f64' },
  { method: 'setNumIterations', wire: 'setNumIterations', value: 'u32' },
  { method: 'setKFriction', wire: 'setKFriction', value: 'f64' },
  { method: 'setDrag', wire: 'setDrag', value: 'f64' },
  { method: 'setKCollision', wire: 'setKCollision', value: 'f64' },
  { method: 'setBarrierThicknessMultiplier', wire: 'setBarrierThicknessMultiplier', value: 'f64' },
  { method: 'setHardCoreFraction', wire: 'setHardCoreFraction', value: 'f64' },
  { method: 'setDetectionPeriod', wire: 'setDetectionPeriod', value: 'u32' },
  { method: 'setDetectionScaler', wire: 'setDetectionScaler', value: 'f64' },
  { method: 'setAccelerationRatio', wire: 'setAccelerationRatio', value: 'f64' },
  { method: 'setCollisionsEnabled', wire: 'setCollisionsEnabled', value: 'boolean' },
  { method: 'setCollisionRadiusScale', wire: 'setCollisionRadiusScale', value: 'f64' },
] as const satisfies readonly { method: `set${string}`; wire: string; value: SimSettingValue }[];

export type SimSetting = (typeof SIM_SETTINGS)[number];
export type SimSettingMethod = SimSetting['method'];

type ValueOf<Kind extends SimSettingValue> = Kind extends 'boolean' ? boolean : number;

// One setter per setting, each taking its one value.
export type SimSetters = {
  [Setting in SimSetting as Setting['method']]: (value: ValueOf<Setting['value']>) => void;
};

export const SIM_SETTING_METHODS: readonly SimSettingMethod[] = SIM_SETTINGS.map((setting) => setting.method);

const BY_METHOD = new Map<string, SimSetting>(SIM_SETTINGS.map((setting) => [setting.method, setting]));

export function simSetting(method: SimSettingMethod): SimSetting {
  return BY_METHOD.get(method)!;
}

// The engines' number of a setting.
export function simSettingNumber(method: SimSettingMethod): number {
  return SIM_SETTING_METHODS.indexOf(method);
}
