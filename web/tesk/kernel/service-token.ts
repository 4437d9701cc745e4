// A typed key for a service of the registry. The registry keys on the id text alone, so two
// tokens with the same id name the same service; the type parameter only tells consumers what
// they get back.
export interface ServiceToken<T> {
  readonly id: string;
  // Carries the service type; never set.
  readonly __service?: T;
}

export function serviceToken<T>(id: string): ServiceToken<T> {
  return Object.freeze({ id }) as ServiceToken<T>;
}
