#pragma once
// The contact impulse solver: impulse sizes f >= 0 with a = b + A f >= 0 and
// f_i a_i = 0 at every contact, by pivoting contacts between the clamped and
// the free set. Rows are contacts in list order.

namespace tamotion {

// b from the contact list (all contacts).
void ContactVelocities();
// A over the whole list into I3D_system_matrix.
void BuildContactMatrix();
float ContactCoupling(int i, int j);
// Solves for the n rows already in the solver's b and I3D_system_matrix.
void SolveContactImpulses(int n);
int drive_to_zero(int d, int n);
void ContactForceDirection(int d, int n);
void ContactMaxStep(int d, int n, float& s, int& j);

// The contact pass's solve: b, A and f for the whole list. Contacts that share
// no movable body do not couple, so each group of coupled contacts is solved
// on its own; the result is the one of the whole matrix, at a fraction of the
// cost. Leaves f, a and b in list order.
void SolveAllContacts();

// The same solve over and over in one pass: b as it stands, the groups and
// their matrices found at the first call and kept until ForgetContactIslands.
void SolveContactIslands();
// Whatever the matrices depend on changed (a body's position, inertia, mass
// or rigid flag, or the contact list), or a new pass begins.
void ForgetContactIslands();

}  // namespace tamotion
